/*
 * Opens, creates and reads containers through orvlib and turns the library's results into C++
 * values, strings and ToolErrors. itemsOf copies a block's descriptors into Items; the readers
 * below take such an Item with its block and fetch values in the types the descriptor names. A
 * Container holds the library handle, and the blocks that its accessors return feed those readers.
 * A container opened for reading has its journal examined first, so that a refusal or a recovered
 * state can be explained. A new one is written to a staged path and takes its final place only
 * after the library has closed it without error.
 */
#include "container/container.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>

#include "coding/little_endian.h"
#include "container/journal.h"
#include "container/verify.h"
#include "error.h"
#include "files.h"
#include "platform/platform.h"
#include "text/numbers.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

// What orv_open and orv_create return on failure. It also marks a Container that holds no handle,
// because it was moved from, closed or discarded.
OrvFile* const kNoContainer = reinterpret_cast<OrvFile*>(-1);
// Only the header block is tested against this value; a failed subfile block is tested against
// null.
DataBlock* const kNoHeaderBlock = reinterpret_cast<DataBlock*>(-1);
// Values are read this many at a time, so that no count taken from a file sizes a buffer.
constexpr int kChunk = 65536;

// Text out of orvlib: the length first, then the text.
template <typename Call>
std::string textOut(Call call) {
  // The callback runs twice: with a null buffer to learn the length, then to fill a buffer of that
  // size. It must therefore give the same text both times.
  const int length = call(nullptr, 0);
  if (length <= 0) return {};
  // The byte beyond the length passed on leaves room for a terminator.
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  const int copied = call(buffer.data(), length);
  // The returned count is used only when it lies strictly between 0 and the length. For a length
  // of 5, a count of 3 gives 3 characters, while 5 or 6 gives 5.
  return std::string(buffer.data(),
                     static_cast<size_t>(copied > 0 && copied < length ? copied : length));
}

// A string built from a length keeps any NUL inside it, so "ab", NUL, "c" would stay four
// characters long; this leaves "ab".
std::string cutAtNul(std::string text) {
  const size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  return text;
}

// Zero means that elements of the type are not decoded one by one here, as for text and colours;
// elementTexts relies on it. The complex types count both parts, two floats or two doubles.
int elementSize(int type) {
  switch (type) {
    case TYPE_BYTE:
    case TYPE_BOOLEAN:
      return 1;
    case TYPE_CHAR:
    case TYPE_SHORT:
      return 2;
    case TYPE_INT:
    case TYPE_FLOAT:
      return 4;
    case TYPE_LONG:
    case TYPE_DOUBLE:
    case TYPE_COMPLEX:
      return 8;
    case TYPE_DCOMPLEX:
      return 16;
    default:
      return 0;
  }
}

// `count` elements of the item's own type from `first`, as raw bytes.
std::vector<unsigned char> readRaw(DataBlock* block, const Item& item, int first, int count) {
  // The buffer must match what the library writes for `count` elements: 3 doubles need 24 bytes.
  // `count` must not be negative, as the cast would make it huge.
  std::vector<unsigned char> bytes(static_cast<size_t>(count) * elementSize(item.axes[0].type));
  if (orv_readParamByIndex(block, item.index, first, bytes.data(), count) != 0) {
    throw ToolError("item \"" + item.name + "\": its values lie outside the data block");
  }
  return bytes;
}

// What a read through the journal shows of its changes: "3 appends since the last close are
// shown; orvtool recover makes them durable".
std::string shownThrough(const JournalSummary& journal, int count) {
  // Looks for how many journal changes lead to the subfile count the library reports. With 5
  // subfiles at the last close and 3 appends journalled, a count of 7 gives 2: two appends are
  // told as shown and one as unfinished.
  const std::optional<size_t> applied = journal.appliedFor(count);
  if (!applied) {
    // No run of changes from the start gives this count, so shown and unshown cannot be told apart
    // and the journal's whole contents are named instead.
    return "read through the journal beside it, which holds " + journal.holdings() +
           "; orvtool recover makes what is shown durable";
  }
  const std::string since =
      journal.newContainer ? " since it was created" : " since the last close";
  // The two half-open ranges meet at `applied`, so each change is counted once, either as shown or
  // as left.
  const ChangeCounts shown = journal.counts(0, *applied);
  const ChangeCounts left = journal.counts(*applied, journal.changes.size());
  std::string text = shown.empty()
                         ? "no change" + since + " is shown"
                         : shown.text() + since + (shown.total() == 1 ? " is" : " are") + " shown";
  if (!left.empty())
    text += " (" + left.text("unfinished") + (left.total() == 1 ? " is" : " are") + " not)";
  // With no change shown there is nothing to make durable, so the advice differs.
  if (shown.empty()) return text + "; orvtool recover removes the journal";
  return text + "; orvtool recover makes " + (shown.total() == 1 ? "it" : "them") + " durable";
}

}  // namespace

// Axis 0 describes the values and is left out. An item with nbrDim 3 and axes of 10 and 4 points
// has 40 elements; nbrDim 1 gives 1. nbrDim must not exceed 4, the size of `axes`.
int64_t Item::nbrPoints() const {
  int64_t points = 1;
  for (int axis = 1; axis < nbrDim; ++axis) points *= axes[axis].nPts;
  return points;
}

// These are the same six types that realValues converts, so the two lists must change together.
// Boolean and char are excluded although elementTexts can print them.
bool Item::isReal() const {
  switch (axes[0].type) {
    case TYPE_BYTE:
    case TYPE_SHORT:
    case TYPE_INT:
    case TYPE_LONG:
    case TYPE_FLOAT:
    case TYPE_DOUBLE:
      return true;
    default:
      return false;
  }
}

// Two dimensions mean the value axis and one coordinate axis. NO_TYPE stands for computed
// coordinates; float and double are the stored types that axisValues has buffers for.
bool Item::isSeries() const {
  const int xType = axes[1].type;
  return nbrDim == 2 && isReal() && axes[1].nPts > 0 &&
         (xType == NO_TYPE || xType == TYPE_FLOAT || xType == TYPE_DOUBLE);
}

std::string typeName(int type) {
  switch (type) {
    case NO_TYPE:
      return "computed";
    case TYPE_BYTE:
      return "byte";
    case TYPE_BOOLEAN:
      return "boolean";
    case TYPE_CHAR:
      return "char";
    case TYPE_SHORT:
      return "short";
    case TYPE_INT:
      return "int";
    case TYPE_LONG:
      return "long";
    case TYPE_FLOAT:
      return "float";
    case TYPE_DOUBLE:
      return "double";
    case TYPE_COMPLEX:
      return "complex";
    case TYPE_DCOMPLEX:
      return "double complex";
    case TYPE_RGB:
      return "rgb";
    case TYPE_COLOR4:
      return "color4";
    case TYPE_STRING:
      return "16-bit text";
    case TYPE_ASCII_STRING:
      return "8-bit text";
    case TYPE_SHORT_BFP:
      return "short bfp";
    case TYPE_INT_BFP:
      return "int bfp";
    // An unknown type number still gets a readable name, such as "type 99", instead of an error.
    default:
      return "type " + std::to_string(type);
  }
}

std::string axisTitle(const Axis& axis) {
  return axis.units.empty() ? axis.name : axis.name + " / " + axis.units;
}

std::string flagNames(int flags) {
  static const std::pair<int, const char*> kNames[] = {
      {FLAG_TVALUE_TABLE, "TVALUE_TABLE"},
      {FLAG_INDEX_TABLE, "INDEX_TABLE"},
      {FLAG_SUBFILE_CHECKSUM, "SUBFILE_CHECKSUM"},
      {FLAG_SUBFILE_MAGIC, "SUBFILE_MAGIC"},
      {FLAG_SUBFILE_SIZE, "SUBFILE_SIZE"},
      {FLAG_SUBFILE_TVALUE, "SUBFILE_TVALUE"},
      {FLAG_VARIABLE_SIZE, "VARIABLE_SIZE"},
      {FLAG_COMPRESSED_DIRECTORY, "COMPRESSED_DIRECTORY"}};
  std::string names;
  // Each named bit is cleared from `rest` as its name is added, so what remains at the end are the
  // bits without a name. They are printed together as one hex number.
  int rest = flags;
  for (const auto& [bit, name] : kNames) {
    if ((flags & bit) == 0) continue;
    names += names.empty() ? "" : " ";
    names += name;
    rest &= ~bit;
  }
  if (rest != 0) {
    // The longest text is a space, "0x", 8 digits and the terminator, 12 bytes in all.
    char other[24];
    std::snprintf(other, sizeof other, "%s0x%X", names.empty() ? "" : " ",
                  static_cast<unsigned>(rest));
    names += other;
  }
  return names.empty() ? "none" : names;
}

std::vector<Item> itemsOf(DataBlock* block) {
  std::vector<Item> items;
  const int count = orv_getDataDescriptorNbrEntries(block);
  for (int index = 0; index < count; ++index) {
    DataDescriptor* d = orv_getDataDescriptorByIndex(block, index);
    // The list ends at the first descriptor that cannot be had, so it may be shorter than the
    // count.
    if (d == nullptr) break;
    Item item;
    // The position in the directory is what the later reads by index use, so it has to stay with
    // the copy.
    item.index = index;
    item.name = textOut([&](char* buffer, int length) { return orv_getName(d, buffer, length); });
    item.nbrDim = orv_getNbrDims(d);
    // All four axes are filled in whatever nbrDim says; those from nbrDim on carry no meaning for
    // the item.
    for (int axis = 0; axis < 4; ++axis) {
      Axis& a = item.axes[axis];
      a.name = textOut(
          [&](char* buffer, int length) { return orv_getAxisName(d, axis, buffer, length); });
      a.units = textOut(
          [&](char* buffer, int length) { return orv_getAxisUnits(d, axis, buffer, length); });
      a.type = orv_getAxisType(d, axis);
      a.nPts = orv_getAxisNPts(d, axis);
      a.min = orv_getAxisMinValue(d, axis);
      a.max = orv_getAxisMaxValue(d, axis);
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<std::string> elementTexts(DataBlock* block, const Item& item, int first, int count,
                                      bool json) {
  const int type = item.axes[0].type;
  const int size = elementSize(type);
  // Returning here keeps types without an element size, and counts below 1, away from the read.
  if (size == 0 || count <= 0) return {};
  const std::vector<unsigned char> bytes = readRaw(block, item, first, count);
  // JSON has no token for nan or the infinities, so they become null there; plain text keeps them.
  auto real = [json](auto value) {
    const std::string text = text::number(value);
    return json && (text == "nan" || text == "inf" || text == "-inf") ? std::string("null") : text;
  };
  // Both parts have already been through `real`, so in JSON a part that is not finite shows as
  // null inside the brackets.
  auto pair = [json](const std::string& re, const std::string& im) {
    return json ? "[" + re + ", " + im + "]" : "(" + re + ", " + im + ")";
  };
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    const unsigned char* p = bytes.data() + static_cast<size_t>(k) * size;
    switch (type) {
      case TYPE_BYTE:
        texts.push_back(std::to_string(*p));
        break;
      case TYPE_BOOLEAN:
        texts.push_back(*p != 0 ? "true" : "false");
        break;
      case TYPE_CHAR:
        // Char is read unsigned and short signed: the bytes FF FF give 65535 here and -1 below.
        texts.push_back(std::to_string(little_endian::load<uint16_t>(p)));
        break;
      case TYPE_SHORT:
        texts.push_back(std::to_string(little_endian::load<int16_t>(p)));
        break;
      case TYPE_INT:
        texts.push_back(std::to_string(little_endian::load<int32_t>(p)));
        break;
      case TYPE_LONG:
        texts.push_back(std::to_string(little_endian::load<int64_t>(p)));
        break;
      case TYPE_FLOAT:
        texts.push_back(real(little_endian::load<float>(p)));
        break;
      case TYPE_DOUBLE:
        texts.push_back(real(little_endian::load<double>(p)));
        break;
      case TYPE_COMPLEX:
        texts.push_back(
            pair(real(little_endian::load<float>(p)), real(little_endian::load<float>(p + 4))));
        break;
      case TYPE_DCOMPLEX:
        texts.push_back(
            pair(real(little_endian::load<double>(p)), real(little_endian::load<double>(p + 8))));
        break;
      default:
        break;
    }
  }
  return texts;
}

// Any type but 8-bit text goes to the 16-bit reader, so callers should pass only items for which
// isText() holds.
std::string itemText(DataBlock* block, const Item& item) {
  if (item.axes[0].type == TYPE_ASCII_STRING) {
    return cutAtNul(textOut(
        [&](char* b, int n) { return orv_readAsciiStringByIndex(block, item.index, b, n); }));
  }
  return cutAtNul(
      textOut([&](char* b, int n) { return orv_readStringByIndex(block, item.index, b, n); }));
}

// Reads piece by piece: 150000 points take reads of 65536, 65536 and 18928. The result grows with
// what was really read, so an overstated point count ends in readRaw's error and not in one huge
// allocation. An item without points gives an empty vector whatever its type.
std::vector<double> realValues(DataBlock* block, const Item& item) {
  std::vector<double> values;
  const int64_t total = item.nbrPoints();
  for (int64_t first = 0; first < total; first += kChunk) {
    const int count = static_cast<int>(std::min<int64_t>(kChunk, total - first));
    const std::vector<unsigned char> bytes = readRaw(block, item, static_cast<int>(first), count);
    const int size = elementSize(item.axes[0].type);
    for (int k = 0; k < count; ++k) {
      const unsigned char* p = bytes.data() + static_cast<size_t>(k) * size;
      switch (item.axes[0].type) {
        case TYPE_BYTE:
          values.push_back(*p);
          break;
        case TYPE_SHORT:
          values.push_back(little_endian::load<int16_t>(p));
          break;
        case TYPE_INT:
          values.push_back(little_endian::load<int32_t>(p));
          break;
        case TYPE_LONG:
          // A double holds integers exactly only up to 2^53, so larger ones are rounded:
          // 9007199254740993 becomes 9007199254740992.
          values.push_back(static_cast<double>(little_endian::load<int64_t>(p)));
          break;
        case TYPE_FLOAT:
          values.push_back(little_endian::load<float>(p));
          break;
        case TYPE_DOUBLE:
          values.push_back(little_endian::load<double>(p));
          break;
        default:
          throw ToolError("item \"" + item.name + "\" holds no real numbers");
      }
    }
  }
  return values;
}

std::vector<double> axisValues(DataBlock* block, const Item& item, int axis, int first, int count) {
  // The axis reads below take a name, not an index. If the name leads to another item, they would
  // return that item's coordinates without any error.
  if (orv_getParamIndex(block, item.name.c_str()) != item.index) {
    throw ToolError("item " + std::to_string(item.index) + " \"" + item.name +
                    "\" shares its name with an earlier item, so its axes cannot be read");
  }
  std::vector<double> values(static_cast<size_t>(count));
  if (count <= 0) return values;
  int status = 0;
  // Float axes are read into floats and widened afterwards; every other type, computed axes
  // included, is read as doubles.
  if (item.axes[axis].type == TYPE_FLOAT) {
    std::vector<float> floats(static_cast<size_t>(count));
    status = orv_readAxis(block, item.name.c_str(), axis, first, floats.data(), count);
    std::copy(floats.begin(), floats.end(), values.begin());
  } else {
    status = orv_readAxis(block, item.name.c_str(), axis, first, values.data(), count);
  }
  // Checked once for both branches. After a failure the values already copied are dropped with the
  // exception.
  if (status != 0)
    throw ToolError("item \"" + item.name + "\": axis " + std::to_string(axis) + " cannot be read");
  return values;
}

Container Container::open(Context& context, const std::string& path) {
  requireInputFile(path);
  // Read before the open: on Windows an open container is shared with no other reader.
  const JournalSummary journal = readJournal(path);
  OrvFile* file = orv_open(platform::libraryPath(path, "orvlib").c_str(), "r");
  if (file == kNoContainer) {
    // The causes are tried in order: a journal that is refused, one that is sound but could not be
    // applied, a fault in the container itself, and at last access. The file is searched for
    // faults only when the journal explains nothing.
    if (journal.refused()) {
      throw ToolError(path + ": cannot be read: " + describe(journal) +
                      "; orvtool recover --discard-journal removes it");
    }
    if (journal.state == JournalSummary::State::kPending) {
      throw ToolError(path +
                      ": cannot be read: not closed, and orvlib cannot apply the journal "
                      "beside it, which holds " +
                      journal.holdings());
    }
    const std::optional<std::string> fault = findFault(path);
    if (fault) throw ToolError(path + ": not a sound container: " + *fault);
    throw ToolError(path + ": cannot be opened (in use elsewhere, or no access)");
  }
  // From here on the handle has an owner, so an exception while the messages are put together
  // still closes it.
  Container container(path, file);
  if (journal.state == JournalSummary::State::kPending) {
    // The open succeeded, so this is a notice and not an error. It needs the open container, whose
    // subfile count tells how much of the journal was applied.
    context.err << path << ": not closed: " << shownThrough(journal, container.subfileCount())
                << '\n';
  } else if (journal.state == JournalSummary::State::kOtherVersion) {
    context.err << path << ": " << describe(journal) << "; what it holds is not shown\n";
  }
  return container;
}

Container Container::create(const std::string& path, const std::string& dataOrigin,
                            const std::string& application, const std::string& description,
                            DataDirectory* header, DataDirectory* subfiles,
                            int estimatedNbrSubfiles, int flags) {
  platform::libraryPath(path, "orvlib");
  StagedFile staged(path);
  // The library is given the staged path, while messages and path() keep the final one.
  OrvFile* file = orv_create(platform::libraryPath(staged.path(), "orvlib").c_str(),
                             dataOrigin.c_str(), application.c_str(), description.c_str(), header,
                             subfiles, estimatedNbrSubfiles, flags);
  if (file == kNoContainer) throw ToolError(path + ": cannot be created");
  return Container(path, file, std::move(staged));
}

// The source is left with no handle and no staged file. A plain move would leave its optional
// engaged, and its destructor would then remove the journal of the file now owned here.
Container::Container(Container&& other) noexcept
    : path_(std::move(other.path_)),
      file_(std::exchange(other.file_, kNoContainer)),
      staged_(std::exchange(other.staged_, std::nullopt)) {}

// After close() or a move there is no staged file left, so this removes nothing from disk.
Container::~Container() { discard(); }

// The order matters: the library finishes the file first, then the old journal goes, then the
// staged file is moved into place. A container opened for reading has no staged file and is merely
// closed.
void Container::close() {
  if (orv_close(file_) != 0) {
    // It stays open after a failed close: closed again, it goes.
    discard();
    throw ToolError(path_ + ": writing the container failed");
  }
  file_ = kNoContainer;
  if (staged_) {
    // A journal beside the file replaced is of that file: it would be taken for this one's.
    std::error_code ignored;
    // Having no journal there is the usual case, and the error code form keeps a failed removal
    // from throwing.
    std::filesystem::remove(text::filePath(journalPathFor(path_)), ignored);
    staged_->commit();
    // Without this the destructor would treat the committed file as one still to be discarded.
    staged_.reset();
  }
}

// Results are ignored because the destructor comes through here and has nobody to report to.
// Calling it again finds no staged file.
void Container::discard() {
  orv_close(file_);
  file_ = kNoContainer;
  if (staged_) {
    std::error_code ignored;
    // This is the journal of the staged file, not of path_: one beside path_ belongs to the file
    // that stays in place.
    std::filesystem::remove(text::filePath(journalPathFor(staged_->path())), ignored);
    staged_.reset();
  }
}

std::string Container::signature() const {
  return textOut([&](char* b, int n) { return orv_getSignature(file_, b, n); });
}
std::string Container::dataOrigin() const {
  return textOut([&](char* b, int n) { return orv_getDataOrigin(file_, b, n); });
}
std::string Container::application() const {
  return textOut([&](char* b, int n) { return orv_getApplication(file_, b, n); });
}
std::string Container::description() const {
  return textOut([&](char* b, int n) { return orv_getDescription(file_, b, n); });
}
int Container::flags() const { return orv_getFlags(file_); }
int Container::subfileCount() const { return orv_getNumberOfSubfiles(file_); }

double Container::tValue(int index) const {
  const double value = orv_getTValue(file_, index);
  // orvlib reports failure through the value itself, so the comparison with this one number is
  // meant to be exact.
  if (value == -DBL_MAX)
    throw ToolError(path_ + ": the tValue of subfile " + std::to_string(index) + " cannot be read");
  return value;
}

// The limits start at infinity and minus infinity, so the first tValue replaces both: 3, 1, 2
// gives {1, 3}. Without subfiles the pair comes back as {inf, -inf}, which callers have to rule
// out.
std::pair<double, double> Container::tValueRange(const std::function<void(int)>& read) const {
  double low = std::numeric_limits<double>::infinity(), high = -low;
  const int count = subfileCount();
  for (int i = 0; i < count; ++i) {
    const double t = tValue(i);
    // With `t` as the second argument, a tValue that is not a number leaves both limits as they
    // were.
    low = std::min(low, t);
    high = std::max(high, t);
    // Passes how many are done, not the index, so the last call gets the full count.
    read(i + 1);
  }
  return {low, high};
}

double Container::readSubfile(int index) {
  const double value = orv_readSubfile(file_, index);
  if (value == -DBL_MAX) {
    // The index decides the explanation: reading index 5 of 5 subfiles tells how many there are,
    // while a failure within 0 to 4 is put down to damage.
    throw ToolError(path_ + ": subfile " + std::to_string(index) + " cannot be read" +
                    (index < 0 || index >= subfileCount()
                         ? " (it has " + std::to_string(subfileCount()) + ")"
                         : " (damaged: see orvtool verify)"));
  }
  return value;
}

void Container::appendSubfile(double tValue) {
  // Indices start at 0, so the present count is the next free one: after subfiles 0 to 2 the new
  // one is 3.
  if (orv_writeSubfile(file_, subfileCount(), tValue) != 0)
    throw ToolError(path_ + ": writing a subfile failed");
}

DataBlock* Container::headerBlock() const {
  DataBlock* block = orv_getHeaderDataBlock(file_);
  // Only the marker value is an error here. A null block is returned as it is, so callers must be
  // ready for one.
  if (block == kNoHeaderBlock) throw ToolError(path_ + ": no header block");
  return block;
}

DataBlock* Container::subfileBlock() const {
  DataBlock* block = orv_getSubfileDataBlock(file_);
  // Here null is the failure, unlike for the header block, so callers never receive a null
  // pointer.
  if (block == nullptr) throw ToolError(path_ + ": no subfile block");
  return block;
}

}  // namespace orvtool
