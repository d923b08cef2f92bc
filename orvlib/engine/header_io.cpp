// The container header and the directory region: reading with every check, and writing.
#include <algorithm>

#include "base/exceptions.h"
#include "engine/orv_file.h"
#include "io/inflate_stream.h"
#include "io/machine_code.h"

namespace orv {

namespace {

// Takes in every header byte ahead of the stored checksum: the texts with their separators and the
// machine code end at 424, the flags and the subfile count at 432, six longs at 480 and four ints
// at 496.
constexpr int32_t kChecksummedHeaderBytes = 496;
constexpr int32_t kSignatureChars = 16, kOriginChars = 32, kApplicationChars = 32,
                  kDescriptionChars = 127;
// Deflate cannot shrink data by more than about 1032 to 1; a larger announced length is a lie.
constexpr int64_t kMaxInflateRatio = 1032;

// Trailing blanks go, but never the first character.
void trimTrailingBlanks(WideString& text) {
  // An empty text stays empty, and one of four blanks keeps a single blank, since the loop stops
  // at length 1.
  int32_t length = text.length();
  while (length > 1 && text.charAt(length - 1) == 0x0020) --length;
  if (length != text.length()) text = WideString(text.data(), length);
}

}  // namespace

// Fills the members from the front of the file and creates input_ and output_, so it has to run
// before readDirectoryRegion. The values are only stored until the checksum has matched, and
// checkGeometry comes last because it needs the decoded switches.
void OrvFile::readHeader(platform::File& source) {
  ensureBuffer(kHeaderSize);
  if (source.read(0, ioBuffer_.data(), kHeaderSize) != kHeaderSize) corrupted();
  // The machine code selects the stream that can read the numbers, so it is taken from its fixed
  // place before any stream exists: 32 + 2 + 64 + 2 + 64 + 2 + 254 bytes of text and separators
  // come to 420, and two more bytes lead to 422.
  machineCode_ = ioBuffer_[422];
  input_ = InputDataStream::createInputDataStream(machineCode_, ioBuffer_.data(), kHeaderSize);
  output_ = OutputDataStream::createOutputDataStream(machineCode_, nullptr, 0);

  InputDataStream& in = *input_;
  in.readChars(signature_, kSignatureChars);
  in.skip(2);
  in.readChars(dataOrigin_, kOriginChars);
  in.skip(2);
  in.readChars(application_, kApplicationChars);
  in.skip(2);
  in.readChars(fileDescription_, kDescriptionChars);
  in.skip(2);
  in.skip(2);
  flags_ = in.readInt();
  Geometry& g = geometry_;
  g.nbrSubfiles = in.readInt();
  g.reserved = static_cast<int32_t>(in.readLong());
  g.headerDataDirectoryOffset = in.readLong();
  g.subfileDataDirectoryOffset = in.readLong();
  g.headerDataBlockOffset = in.readLong();
  g.firstSubfileOffset = in.readLong();
  g.subfileTableOffset = in.readLong();
  g.headerDataDirectorySize = in.readInt();
  g.subfileDataDirectorySize = in.readInt();
  g.headerDataBlockSize = in.readInt();
  g.subfileTableSize = in.readInt();
  const int64_t storedChecksum = in.readLong();

  trimTrailingBlanks(signature_);
  trimTrailingBlanks(dataOrigin_);
  trimTrailingBlanks(application_);
  trimTrailingBlanks(fileDescription_);
  switches_ = FeatureSwitches::decode(flags_);

  checksum_.reset();
  if (checksum_.update(ioBuffer_.data(), 0, kChecksummedHeaderBytes) != storedChecksum) corrupted();
  checkGeometry(source.length());
}

// Every region must lie where the format puts it, inside the file, before any of it is read.
void OrvFile::checkGeometry(int64_t fileLength) const {
  // A layout that passes: records from 504 to 1504, a table of 80 bytes, a header directory of 200
  // at 1584, a subfile directory of 100 at 1784, a header block of 50 at 1884 and 8 checksum
  // bytes, which end the file at 1942.
  const Geometry& g = geometry_;
  if (g.headerDataDirectorySize < 0 || g.subfileDataDirectorySize < 0 ||
      g.headerDataBlockSize < 0 || g.subfileTableSize < 0 || g.nbrSubfiles < 0) {
    corrupted();
  }
  // The offset is bounded by the file length before anything is added to it, so the sum cannot
  // overflow. The same holds below, where each offset is pinned by one comparison before the next
  // one adds to it.
  if (g.headerDataBlockOffset < 0 || g.headerDataBlockOffset > fileLength ||
      g.headerDataBlockOffset + g.headerDataBlockSize + 8 != fileLength) {
    corrupted();
  }
  // The regions follow one another in file order without gaps.
  if (g.firstSubfileOffset != kHeaderSize || g.subfileTableOffset < kHeaderSize ||
      g.subfileTableOffset > fileLength ||
      g.headerDataDirectoryOffset != g.subfileTableOffset + g.subfileTableSize ||
      g.subfileDataDirectoryOffset != g.headerDataDirectoryOffset + g.headerDataDirectorySize ||
      g.headerDataBlockOffset != g.subfileDataDirectoryOffset + g.subfileDataDirectorySize) {
    corrupted();
  }
  // Flags that no container could have been created with.
  if ((flags_ & (FLAG_TVALUE_TABLE | FLAG_SUBFILE_TVALUE)) == 0 ||
      (switches_.variableSize && !switches_.indexTable && !switches_.subfileSize)) {
    corrupted();
  }
  if (switches_.hasTable()) {
    const int32_t entrySize =
        8 * ((switches_.indexTable ? 1 : 0) + (switches_.tValueTable ? 1 : 0));
    // hasTable makes the divisor 8 or 16, never 0. Dividing the size avoids a product that could
    // overflow 32 bits; with both tables, 160 bytes stand for 10 subfiles.
    if (g.subfileTableSize / entrySize != g.nbrSubfiles) corrupted();
  }
  // Every record holds at least its header.
  if (static_cast<int64_t>(g.nbrSubfiles) * switches_.recordHeaderSize >
      g.subfileTableOffset - kHeaderSize) {
    // With a record header size of 0 this check passes for every count, but the flags then require
    // the tValue table, whose size has already bounded the count.
    corrupted();
  }
}

// One read takes in both directories, the header block and the closing checksum. It replaces what
// readHeader left in ioBuffer_, so geometry_, switches_ and input_ must be set by then.
void OrvFile::readDirectoryRegion(platform::File& source,
                                  std::unique_ptr<DataDirectory>& headerDirectory,
                                  std::unique_ptr<DataDirectory>& subfileDirectory,
                                  std::vector<uint8_t>& headerBlockBytes) {
  const Geometry& g = geometry_;
  const int64_t n = static_cast<int64_t>(g.headerDataDirectorySize) + g.subfileDataDirectorySize +
                    g.headerDataBlockSize + 8;
  // The file is read with a 32-bit count, so the sum is formed in 64 bits and refused before it is
  // narrowed.
  if (n > INT32_MAX) corrupted();
  ensureBuffer(static_cast<size_t>(n));
  if (source.read(g.headerDataDirectoryOffset, ioBuffer_.data(), static_cast<int32_t>(n)) != n)
    corrupted();

  // Length, then checksum, then decoding.
  const uint8_t* region = ioBuffer_.data();
  const int32_t checked = static_cast<int32_t>(n - 8);
  input_->setBuffer(region + checked, 8);
  const int64_t storedChecksum = input_->readLong();
  checksum_.reset();
  if (checksum_.update(region, 0, checked) != storedChecksum) corrupted();

  // Each directory is read from exactly its own region and must fill it.
  auto readDirectory = [&](const uint8_t* bytes, int32_t size) {
    if (size <= 0) corrupted();
    input_->setBuffer(bytes, size);
    auto directory = DataDirectory::read(*input_);
    if (input_->remaining() != 0) corrupted();
    return directory;
  };
  headerDirectory = switches_.compressedDirectory
                        ? inflateHeaderDirectory(region)
                        : readDirectory(region, g.headerDataDirectorySize);
  subfileDirectory = readDirectory(region + g.headerDataDirectorySize, g.subfileDataDirectorySize);
  // A container with items of variable size in its subfiles was created with variable records.
  if (subfileDirectory->hasVariableSize() && !switches_.variableSize) corrupted();
  const uint8_t* block = region + g.headerDataDirectorySize + g.subfileDataDirectorySize;
  // The bytes are copied out because ioBuffer_ is shared with the other methods, which overwrite
  // it.
  headerBlockBytes.assign(block, block + g.headerDataBlockSize);
}

std::unique_ptr<DataDirectory> OrvFile::inflateHeaderDirectory(const uint8_t* region) {
  const int32_t regionSize = geometry_.headerDataDirectorySize;
  if (regionSize < 4) corrupted();
  input_->setBuffer(region, regionSize);
  const int32_t length = input_->readInt();
  const int32_t compressed = regionSize - 4;
  // Checked before the allocation below, so that a small region cannot ask for a huge buffer: 100
  // compressed bytes allow at most 1032 * 100 + 64 = 103264.
  if (length < 8 || length > kMaxInflateRatio * compressed + 64) corrupted();

  std::vector<uint8_t> inflated(static_cast<size_t>(length));
  InflateStream inflater(false);
  inflater.setInput(region, regionSize, 4, compressed);
  const int32_t produced = inflater.inflate(inflated.data(), regionSize, length);
  // Both tests are needed: the stream could end early with fewer bytes, or fill the buffer with
  // more still to come. They are evaluated before end() closes the inflater.
  const bool complete = inflater.isFinished() && produced == length;
  inflater.end();
  if (!complete) corrupted();

  // The directory is read from the front of the L bytes; any that follow it are not read.
  auto stream = InputDataStream::createInputDataStream(machineCode_, inflated.data(), length);
  return DataDirectory::read(*stream);
}

// Builds the header at the front of ioBuffer_ and the region right behind it, and returns the
// region's length with its checksum; nothing goes to the file here. The subfile count and the
// table's offset and size must be final beforehand, as the region's offsets are derived from the
// table's.
int32_t OrvFile::encodeHeaderAndDirectoryRegion() {
  Geometry& g = geometry_;
  const DataDirectory& headerDirectory = *headerDirectory_.directory;
  const DataDirectory& subfileDirectory = *subfileDirectory_.directory;
  const int64_t n64 =
      headerDirectory.storedSize() + subfileDirectory.storedSize() + headerBlock_->totalSize() + 8;
  if (n64 > INT32_MAX - kHeaderSize) throw IOException("File too large");
  g.headerDataDirectorySize = static_cast<int32_t>(headerDirectory.storedSize());
  g.subfileDataDirectorySize = static_cast<int32_t>(subfileDirectory.storedSize());
  g.headerDataBlockSize = headerBlock_->totalSize();
  g.firstSubfileOffset = kHeaderSize;
  g.headerDataDirectoryOffset = g.subfileTableOffset + g.subfileTableSize;
  g.subfileDataDirectoryOffset = g.headerDataDirectoryOffset + g.headerDataDirectorySize;
  g.headerDataBlockOffset = g.subfileDataDirectoryOffset + g.subfileDataDirectorySize;
  signature_ = WideString::fromCString("Tavik File v1.0");
  // The directories are written uncompressed below; with the flag left set, readDirectoryRegion
  // would try to inflate plain bytes.
  flags_ &= ~FLAG_COMPRESSED_DIRECTORY;

  const int32_t n = static_cast<int32_t>(n64);
  ensureBuffer(static_cast<size_t>(kHeaderSize) + static_cast<size_t>(n));
  OutputDataStream& out = *output_;
  out.setBuffer(ioBuffer_.data(), kHeaderSize);
  out.writeChars(signature_, kSignatureChars);
  out.writeChar(uint16_t{0x000A});
  out.writeChars(dataOrigin_, kOriginChars);
  out.writeChar(uint16_t{0x000A});
  out.writeChars(application_, kApplicationChars);
  out.writeChar(uint16_t{0x000A});
  out.writeChars(fileDescription_, kDescriptionChars);
  out.writeByte(uint8_t{0x1A});
  out.writeByte(uint8_t{0x00});
  out.writeByte(machineCode_);
  out.writeByte(uint8_t{0x00});
  out.writeInt(flags_);
  out.writeInt(g.nbrSubfiles);
  out.writeLong(static_cast<int64_t>(g.reserved));
  out.writeLong(g.headerDataDirectoryOffset);
  out.writeLong(g.subfileDataDirectoryOffset);
  out.writeLong(g.headerDataBlockOffset);
  out.writeLong(g.firstSubfileOffset);
  out.writeLong(g.subfileTableOffset);
  out.writeInt(g.headerDataDirectorySize);
  out.writeInt(g.subfileDataDirectorySize);
  out.writeInt(g.headerDataBlockSize);
  out.writeInt(g.subfileTableSize);
  checksum_.reset();
  out.writeLong(checksum_.update(ioBuffer_.data(), 0, kChecksummedHeaderBytes));

  uint8_t* region = ioBuffer_.data() + kHeaderSize;
  out.setBuffer(region, n);
  headerDirectory.write(out);
  subfileDirectory.write(out);
  const DataArray& block = headerBlock_->getDataArray();
  out.writeByte(block.buffer() + block.offset(), g.headerDataBlockSize);
  checksum_.reset();
  // Covers the region without its own last 8 bytes, the same span that readDirectoryRegion sums.
  out.writeLong(checksum_.update(region, 0, n - 8));
  return n;
}

}  // namespace orv
