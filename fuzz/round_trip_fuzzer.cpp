// A container written from directories, header fields and values that the input chooses, on
// a disk in memory, perhaps with one subfile rewritten and a range deleted or kept. Read in
// the open container, then closed and opened again, it must give back exactly what was
// written.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "block_reader.h"
#include "engine/orv_file.h"
#include "orvlib.h"
#include "support/memory_file.h"

namespace {

// Used both to create the container and to open it again; the second open finds the first one's
// bytes only because name and disk are the same.
constexpr const char* kName = "round.orv";
// Expected in the flags of the container while it is open, but masked out of the expected flags
// once it has been reopened.
constexpr int kCompressedDirectory = 0x80;

// Aborting makes libFuzzer keep the input as a failing one. The second argument is the index of an
// item or subfile, or -1 where no index applies.
[[noreturn]] void mismatch(const char* what, int where = -1) {
  std::fprintf(stderr, "read back differently: %s (%d)\n", what, where);
  std::abort();
}

// The element types with parameter access, and their element sizes.
struct ParamType {
  int type;
  int bytes;
};
// The chosen kinds 0 to 9 index this table directly and kinds 10 and 11 are the texts, so a row
// added here also needs the ranges in makeDirectory() changed.
constexpr ParamType kParamTypes[] = {
    {TYPE_BYTE, 1}, {TYPE_BOOLEAN, 1}, {TYPE_CHAR, 2},   {TYPE_SHORT, 2},   {TYPE_INT, 4},
    {TYPE_LONG, 8}, {TYPE_FLOAT, 4},   {TYPE_DOUBLE, 8}, {TYPE_COMPLEX, 8}, {TYPE_DCOMPLEX, 16}};

// One item as chosen: its kind and shape, so that values can be made for it.
struct Item {
  std::string name;
  int type = 0;
  int elementBytes = 0;  // 0 for a text
  int points = 1;        // elements with parameter access
  int fixedLength = 0;   // of a text; 0 for a variable one
  // Slot 0 stays unused, since the type of axis 0 is held in the field above. Axes the item lacks
  // keep zero, and fill() and check() skip an axis by comparing it with NO_TYPE.
  int axisTypes[4] = {};
  int axisPoints[4] = {};
};

// The values of one block.
struct Values {
  // All three vectors get one entry per item, in item order, so one index serves them and the item
  // list. A text has empty parameter bytes, and an item of another kind has an empty text.
  std::vector<std::vector<uint8_t>> params;
  std::vector<std::vector<std::vector<uint8_t>>> axes;  // per item, per axis
  std::vector<std::string> texts;
};

// NULs are removed because the texts are handed on through c_str(), which would end them at the
// first NUL while the model still expected the rest.
std::string text(FuzzedDataProvider& in, size_t longest) {
  std::string s = in.ConsumeRandomLengthString(longest);
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  return s;
}

// Used for the header fields, so that field() has a first character to keep and an empty answer
// from a getter counts as a difference.
std::string nonEmptyText(FuzzedDataProvider& in, size_t longest) {
  std::string s = text(in, longest);
  return s.empty() ? "x" : s;
}

// Builds the directory and its description side by side. Position i in the item list must stay
// entry i of the directory, because fill() and check() pass it as the item's index.
DataDirectory* makeDirectory(FuzzedDataProvider& in, int most, const char* prefix,
                             std::vector<Item>& items) {
  DataDirectory* directory = orv_createDataDirectory(0);
  const int count = in.ConsumeIntegralInRange(0, most);
  for (int i = 0; i < count; ++i) {
    Item item;
    // The running number keeps names distinct even when the random parts agree, as in "h0:ab" and
    // "h1:ab". Without it a lookup by name could reach another item.
    item.name = prefix + std::to_string(i) + ":" + text(in, 8);
    const int kind = in.ConsumeIntegralInRange(0, 11);
    const int nbrDim = kind < 10 ? in.ConsumeIntegralInRange(1, 4) : 1;
    DataDescriptor* d = orv_createDataDescriptor(item.name.c_str(), nbrDim);
    if (kind < 10) {
      item.type = kParamTypes[kind].type;
      item.elementBytes = kParamTypes[kind].bytes;
      orv_setAxisType(d, 0, item.type);
      // The size factor is left out of the item's points: axes of 2 and 5 points give 10 elements,
      // whether this is 1 or 3.
      orv_setAxisNPts(d, 0, in.ConsumeIntegralInRange(1, 3));  // a size factor
      for (int axis = 1; axis < nbrDim; ++axis) {
        const int axisTypes[] = {NO_TYPE, TYPE_FLOAT, TYPE_DOUBLE};
        // An axis of NO_TYPE still has points and multiplies the element count; it merely has no
        // coordinates to write or compare.
        item.axisTypes[axis] = axisTypes[in.ConsumeIntegralInRange(0, 2)];
        item.axisPoints[axis] = in.ConsumeIntegralInRange(1, 6);
        item.points *= item.axisPoints[axis];
        orv_setAxisType(d, axis, item.axisTypes[axis]);
        orv_setAxisNPts(d, axis, item.axisPoints[axis]);
      }
    } else {
      item.type = kind == 10 ? TYPE_ASCII_STRING : TYPE_STRING;
      orv_setAxisType(d, 0, item.type);
      // When this is false no length is set, and the zero left in the item marks the text as
      // variable.
      if (in.ConsumeBool()) {
        item.fixedLength = in.ConsumeIntegralInRange(1, 24);
        orv_setAxisNPts(d, 0, item.fixedLength);
      }
    }
    for (int axis = 0; axis < nbrDim; ++axis) {
      // Axis names, units and limits are not copied into the item. The digest that walk() takes
      // over the descriptors is what later shows a change in them.
      orv_setAxisName(d, axis, text(in, 8).c_str());
      orv_setAxisUnits(d, axis, text(in, 8).c_str());
      orv_setAxisMinValue(d, axis, in.ConsumeFloatingPoint<double>());
      orv_setAxisMaxValue(d, axis, in.ConsumeFloatingPoint<double>());
    }
    if (orv_addEntry(directory, d) != 0) mismatch("a new descriptor was refused");
    items.push_back(item);
  }
  return directory;
}

// ConsumeBytes returns fewer bytes once the input runs out, so the rest is padded: asked for 8
// with 3 left, it gives those 3 and five of 0x5A. Callers rely on exactly n bytes.
std::vector<uint8_t> bytes(FuzzedDataProvider& in, size_t n) {
  std::vector<uint8_t> b = in.ConsumeBytes<uint8_t>(n);
  b.resize(n, 0x5A);
  return b;
}

Values makeValues(FuzzedDataProvider& in, const std::vector<Item>& items) {
  Values v;
  for (const Item& item : items) {
    // Ten elements of TYPE_DOUBLE take 80 bytes; a text has an element size of 0 and so takes none
    // from the input.
    v.params.push_back(
        bytes(in, static_cast<size_t>(item.points) * static_cast<size_t>(item.elementBytes)));
    std::vector<std::vector<uint8_t>> axes(4);
    for (int axis = 1; axis < 4; ++axis) {
      // An axis of TYPE_FLOAT with 5 points gets 20 bytes. Width 0 covers NO_TYPE and missing
      // axes, which leaves their coordinates empty.
      const int width = item.axisTypes[axis] == TYPE_FLOAT    ? 4
                        : item.axisTypes[axis] == TYPE_DOUBLE ? 8
                                                              : 0;
      axes[static_cast<size_t>(axis)] =
          bytes(in, static_cast<size_t>(width) * static_cast<size_t>(item.axisPoints[axis]));
    }
    v.axes.push_back(axes);
    v.texts.push_back(item.elementBytes == 0 ? text(in, 40) : std::string());
  }
  return v;
}

// Writes each item in full, so a block used again for the next subfile keeps no values of the one
// before. Parameters go by index, coordinates and texts by name, which exercises both kinds of
// lookup.
void fill(DataBlock* block, const std::vector<Item>& items, const Values& v) {
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const int index = static_cast<int>(i);
    if (item.elementBytes > 0) {
      if (orv_writeParamByIndex(block, index, 0, v.params[i].data(), item.points) != 0)
        mismatch("writeParam", index);
      for (int axis = 1; axis < 4; ++axis) {
        if (item.axisTypes[axis] == NO_TYPE) continue;
        const auto& coordinates = v.axes[i][static_cast<size_t>(axis)];
        if (orv_writeAxis(block, item.name.c_str(), axis, 0, coordinates.data(),
                          item.axisPoints[axis]) != 0) {
          mismatch("writeAxis", index);
        }
      }
    } else {
      const int status = item.type == TYPE_ASCII_STRING
                             ? orv_writeAsciiString(block, item.name.c_str(), v.texts[i].c_str())
                             : orv_writeString(block, item.name.c_str(), v.texts[i].c_str());
      if (status != 0) mismatch("write text", index);
    }
  }
}

// A text as its item holds it: a fixed 8-bit field keeps N - 1 bytes and NULs, a fixed 16-bit
// field N characters padded with NULs, a variable one all of it.
std::string stored(const Item& item, const std::string& written) {
  if (item.fixedLength == 0) return written;
  // With a fixed length of 5, "abcdefg" is kept as "abcd" in the 8-bit field and as "abcde" in the
  // 16-bit one.
  const size_t kept = item.type == TYPE_ASCII_STRING ? static_cast<size_t>(item.fixedLength - 1)
                                                     : static_cast<size_t>(item.fixedLength);
  std::string s = written.substr(0, std::min(kept, written.size()));
  // Padding to the full field makes the expected length that of the field, not of the text: "ab"
  // in a field of 5 is expected as five characters, three of them NUL.
  s.resize(static_cast<size_t>(item.fixedLength), '\0');
  return s;
}

// The counterpart of fill(): compares the block with the values item by item. The count is checked
// first, since an additional entry would not show up in the loop.
void check(DataBlock* block, const std::vector<Item>& items, const Values& v) {
  if (orv_getDataDescriptorNbrEntries(block) != static_cast<int>(items.size()))
    mismatch("number of items");
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const int index = static_cast<int>(i);
    if (item.elementBytes > 0) {
      std::vector<uint8_t> expected = v.params[i];
      // A boolean reads back as 0 or 1 whatever byte was written, so a written 0x5A is expected as
      // 1.
      if (item.type == TYPE_BOOLEAN) {
        for (uint8_t& b : expected) b = b != 0 ? 1 : 0;
      }
      std::vector<uint8_t> got(expected.size());
      if (orv_readParamByIndex(block, index, 0, got.data(), item.points) != 0)
        mismatch("readParam", index);
      // Comparing bytes rather than numbers lets NaN patterns match themselves and tells -0.0 from
      // 0.0.
      if (got != expected) mismatch("parameter values", index);
      for (int axis = 1; axis < 4; ++axis) {
        if (item.axisTypes[axis] == NO_TYPE) continue;
        const auto& coordinates = v.axes[i][static_cast<size_t>(axis)];
        std::vector<uint8_t> read(coordinates.size());
        if (orv_readAxis(block, item.name.c_str(), axis, 0, read.data(), item.axisPoints[axis]) !=
            0) {
          mismatch("readAxis", index);
        }
        if (read != coordinates) mismatch("coordinates", index);
      }
    } else {
      const std::string expected = stored(item, v.texts[i]);
      auto read =
          item.type == TYPE_ASCII_STRING ? orv_readAsciiStringByIndex : orv_readStringByIndex;
      // The filler is there to expose characters that the read reports but does not write. The
      // buffer has one byte more than the length passed to the read.
      std::string got(expected.size() + 1, '?');
      const int length = read(block, index, got.data(), static_cast<int>(expected.size()));
      if (length != static_cast<int>(expected.size())) mismatch("text length", index);
      got.resize(expected.size());
      if (got != expected) mismatch("text", index);
    }
  }
}

// A header field as it reads back from a file: cut to its width, trailing blanks dropped but
// never the first character. Unlimited, as it was given.
std::string field(const std::string& written, size_t width) {
  if (width == std::string::npos) return written;
  // Cutting comes before trimming, so a blank left at the cut goes too: "abc def" at width 4
  // becomes "abc " and then "abc". A text of blanks alone ends as a single blank.
  std::string s = written.substr(0, std::min(width, written.size()));
  while (s.size() > 1 && s.back() == ' ') s.pop_back();
  return s;
}

// The first call, with no buffer, asks for the length and the second fetches the text. A negative
// length is treated as 0 and gives an empty string, which no expected field equals.
std::string readField(OrvFile* file, int (*get)(OrvFile*, char*, int)) {
  const int length = get(file, nullptr, 0);
  std::string s(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  get(file, s.data(), length);
  s.resize(static_cast<size_t>(std::max(length, 0)));
  return s;
}

// A tValue may be any bit pattern. With == a NaN would differ from itself, and -0.0 would pass for
// 0.0.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Subfile {
  double tValue;
  Values values;
};

// What the container ought to hold. Each successful write, deletion or keep on the container is
// repeated here, so that verify() can compare the two at any point.
struct Model {
  std::string origin, application, description;
  int flags = 0;
  std::vector<Item> headerItems, subfileItems;
  // Digests of the descriptors, taken before create() receives the directories, so that a change
  // made by the container shows as well.
  uint32_t headerDirectory = 0, subfileDirectory = 0;
  Values header;
  std::vector<Subfile> subfiles;
};

// Looks the descriptors up by name in item order, which makes the digests of two directories
// comparable. Entries not in the list go unnoticed here; check() catches them by their number.
uint32_t walk(DataDirectory* directory, const std::vector<Item>& items) {
  fuzz::Digest digest;
  for (const Item& item : items) {
    DataDescriptor* d = orv_getDataDescriptorFromDD(directory, item.name.c_str());
    if (d == nullptr) mismatch("a descriptor is missing");
    fuzz::readDescriptor(digest, d);
  }
  return digest.value();
}

// Runs once on the open container and once on the reopened one. The last argument selects the
// expectations that differ: field widths, the compressed directory bit and the signature.
void verify(OrvFile* file, const Model& m, bool reopened) {
  // The texts are cut to their fields when they are written.
  const size_t unlimited = std::string::npos;
  if (readField(file, orv_getDataOrigin) != field(m.origin, reopened ? 32 : unlimited))
    mismatch("dataOrigin");
  if (readField(file, orv_getApplication) != field(m.application, reopened ? 32 : unlimited))
    mismatch("application");
  if (readField(file, orv_getDescription) != field(m.description, reopened ? 127 : unlimited)) {
    mismatch("fileDescription");
  }
  const int flags = reopened ? m.flags & ~kCompressedDirectory : m.flags;
  if (orv_getFlags(file) != flags) mismatch("flags");
  if (reopened && readField(file, orv_getSignature) != "Tavik File v1.0") mismatch("signature");

  DataBlock* header = orv_getHeaderDataBlock(file);
  if (walk(orv_getDataDirectory(header), m.headerItems) != m.headerDirectory)
    mismatch("header directory");
  check(header, m.headerItems, m.header);

  const int count = static_cast<int>(m.subfiles.size());
  if (orv_getNumberOfSubfiles(file) != count) mismatch("number of subfiles");
  bool rising = true;
  for (int i = 0; i < count; ++i) {
    const double t = m.subfiles[static_cast<size_t>(i)].tValue;
    // The read must come first: it makes subfile i the current one, whose directory and values are
    // then taken from the subfile block.
    if (!sameBits(orv_readSubfile(file, i), t) || orv_getCurrentIndex(file) != i)
      mismatch("readSubfile", i);
    DataBlock* block = orv_getSubfileDataBlock(file);
    if (walk(orv_getDataDirectory(block), m.subfileItems) != m.subfileDirectory)
      mismatch("subfile directory");
    check(block, m.subfileItems, m.subfiles[static_cast<size_t>(i)].values);
    if (!sameBits(orv_getTValue(file, i), t)) mismatch("getTValue", i);
    // Looking up an index by tValue has one clear answer only if the values are finite and
    // strictly increasing. With 0.4, 1.2, 1.2 this turns false and the getIndex loop is skipped.
    rising = rising && std::isfinite(t) && std::fabs(t) < 1e300 &&
             (i == 0 || t > m.subfiles[static_cast<size_t>(i - 1)].tValue);
  }
  for (int i = 0; rising && i < count; ++i) {
    if (orv_getIndex(file, m.subfiles[static_cast<size_t>(i)].tValue) != i) mismatch("getIndex", i);
  }
}

// Lets a container built here on the memory disk go through the exported functions, which
// otherwise make their own containers without such a disk.
OrvFile* handle(orv::OrvFile* container) { return reinterpret_cast<OrvFile*>(container); }

}  // namespace

// The order in which values are drawn from the input is in effect its format: moving or adding a
// draw changes what every stored input means.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Model m;
  m.origin = nonEmptyText(in, 40);
  m.application = nonEmptyText(in, 40);
  m.description = nonEmptyText(in, 140);
  DataDirectory* headerDirectory = makeDirectory(in, 3, "h", m.headerItems);
  DataDirectory* subfileDirectory = makeDirectory(in, 4, "s", m.subfileItems);
  const bool variable =
      std::any_of(m.subfileItems.begin(), m.subfileItems.end(),
                  [](const Item& item) { return item.elementBytes == 0 && item.fixedLength == 0; });
  // Any record layout that can hold a tValue and, with records of variable size, find them;
  // with some of the bits that mean nothing, which are kept.
  int flags = in.ConsumeIntegral<uint8_t>();
  if ((flags & 0x21) == 0) flags |= FLAG_TVALUE_TABLE;
  if ((variable || (flags & FLAG_VARIABLE_SIZE) != 0) && (flags & 0x12) == 0)
    flags |= FLAG_SUBFILE_SIZE;
  // Moves four chosen bits to positions 12 to 15: a drawn 0x35 adds 0x5000.
  flags |= static_cast<int>(in.ConsumeIntegral<uint8_t>() & 0x0F) << 12;
  // create() gets the flags without this addition. With a variable text among the subfile items it
  // is expected to set FLAG_VARIABLE_SIZE itself.
  m.flags = flags | (variable ? FLAG_VARIABLE_SIZE : 0);
  m.headerDirectory = walk(headerDirectory, m.headerItems);
  m.subfileDirectory = walk(subfileDirectory, m.subfileItems);

  orv::test::MemoryDisk disk;
  auto created = std::make_unique<orv::OrvFile>(disk.fileSystem());
  try {
    created->create(kName, orv::WideString::fromCString(m.origin.c_str()),
                    orv::WideString::fromCString(m.application.c_str()),
                    orv::WideString::fromCString(m.description.c_str()),
                    reinterpret_cast<orv::DataDirectory*>(headerDirectory),
                    reinterpret_cast<orv::DataDirectory*>(subfileDirectory),
                    in.ConsumeIntegralInRange(1, 8), flags);
  } catch (const orv::OrvException&) {
    mismatch("create refused a valid container");
  }
  // Ownership is given up here because orv_close() deletes the container; a smart pointer still
  // holding it would delete it a second time.
  OrvFile* file = handle(created.release());

  m.header = makeValues(in, m.headerItems);
  fill(orv_getHeaderDataBlock(file), m.headerItems, m.header);
  const int count = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    Subfile subfile;
    if (in.ConsumeBool()) {
      const uint64_t bits = in.ConsumeIntegral<uint64_t>();
      // Any 64 bits become a tValue this way, including NaN and the infinities.
      std::memcpy(&subfile.tValue, &bits, sizeof bits);
    } else {
      // Gives values that mostly rise with i, so that getIndex gets tested. Neighbours can still
      // tie, as 0 + 1.0 and 1 + 0.0 do, which is why verify() checks the order itself.
      subfile.tValue = i + in.ConsumeProbability<double>();
    }
    subfile.values = makeValues(in, m.subfileItems);
    fill(orv_getSubfileDataBlock(file), m.subfileItems, subfile.values);
    // Index i equals the number of subfiles written so far, which makes this an append.
    if (orv_writeSubfile(file, i, subfile.tValue) != 0) mismatch("append", i);
    m.subfiles.push_back(subfile);
  }

  const int n = static_cast<int>(m.subfiles.size());
  const int operation = in.ConsumeIntegralInRange(0, 3);
  if (n > 0 && operation > 0) {
    int first = in.ConsumeIntegralInRange(0, n - 1);
    int last = in.ConsumeIntegralInRange(first, n - 1);
    auto& s = m.subfiles;
    // A rewrite is tried only when neither the items nor the flags call for records of variable
    // size; otherwise this choice leaves the container as it is.
    if (operation == 1 && !variable && (flags & FLAG_VARIABLE_SIZE) == 0) {
      Subfile subfile{in.ConsumeFloatingPoint<double>(), makeValues(in, m.subfileItems)};
      fill(orv_getSubfileDataBlock(file), m.subfileItems, subfile.values);
      if (orv_writeSubfile(file, first, subfile.tValue) != 0) mismatch("rewrite", first);
      s[static_cast<size_t>(first)] = subfile;
    } else if (operation == 2) {
      if (orv_deleteSubfiles(file, first, last) != 0) mismatch("deleteSubfiles");
      // The range includes its last subfile while erase() stops before its end, hence the + 1.
      s.erase(s.begin() + first, s.begin() + last + 1);
    } else if (operation == 3) {
      if (orv_keepSubfiles(file, first, last) != 0) mismatch("keepSubfiles");
      s = std::vector<Subfile>(s.begin() + first, s.begin() + last + 1);
    }
  }

  verify(file, m, false);
  if (orv_close(file) != 0) mismatch("close");
  orv::OrvFile reopened(disk.fileSystem());
  try {
    reopened.open(kName, "r");
  } catch (const orv::OrvException&) {
    mismatch("the container does not open");
  }
  // This container lives on the stack, so it must not go through orv_close(), which would delete
  // it. It is declared after the disk and therefore destroyed before it.
  verify(handle(&reopened), m, true);
  return 0;
}
