// The container object: state checks, opening, creating and closing.
#include "engine/orv_file.h"

#include <algorithm>
#include <cstring>

#include "base/exceptions.h"
#include "io/machine_code.h"

namespace orv {

namespace {
constexpr size_t kIoBufferSize = 16384;
}

OrvFile::OrvFile(std::shared_ptr<platform::FileSystem> files) : files_(std::move(files)) {}

OrvFile::~OrvFile() {
  if (!isOpen_) return;
  try {
    close();
  } catch (...) {
    release();
  }
}

void OrvFile::requireOpen() const {
  if (!isOpen_) throw IOException("File not opened");
}

void OrvFile::requireWritable() const {
  requireOpen();
  if (!writeMode_) throw IOException("File is not opened in write mode");
}

void OrvFile::requireClosed() const {
  if (isOpen_) throw IOException("File already opened");
}

void OrvFile::corrupted() const { throw IOException("File corrupted"); }

void OrvFile::ensureBuffer(size_t size) {
  if (ioBuffer_.size() < size) ioBuffer_.resize(size);
}

void OrvFile::open(const char* fileName, const char* access) {
  requireClosed();
  if (fileName == nullptr) throw IllegalArgumentException("fileName");
  if (access == nullptr) throw IllegalArgumentException("access");
  platform::File::Mode mode;
  if (std::strcmp(access, "r") == 0) {
    mode = platform::File::Mode::kRead;
  } else if (std::strcmp(access, "rw") == 0) {
    mode = platform::File::Mode::kReadWrite;
  } else {
    throw IllegalArgumentException("access");
  }
  // The container's lock comes first: a journal found then belongs to no live writer.
  file_ = files_->open(fileName, mode);
  try {
    journalPath_ = files_->resolve(fileName) + "-journal";
    ioBuffer_.assign(kIoBufferSize, 0);
    everOpened_ = true;
    writeMode_ = mode == platform::File::Mode::kReadWrite;
    shownThroughJournal_ = false;
    isOpen_ = true;
    bool removeJournal = false;
    if (!files_->exists(journalPath_.c_str()) || !openThroughJournal(mode, removeJournal))
      loadState(*file_);
    if (removeJournal) files_->remove(journalPath_.c_str());
    currentIndex_ = -1;
    currentTValue_ = kNoTValue;
  } catch (...) {
    release();
    throw;
  }
}

void OrvFile::loadState(platform::File& source) {
  // Blocks go before the directories they lay out.
  subfileBlock_.reset();
  readHeader(source);
  std::unique_ptr<DataDirectory> headerDirectory, subfileDirectory;
  std::vector<uint8_t> headerBlockBytes;
  readDirectoryRegion(source, headerDirectory, subfileDirectory, headerBlockBytes);
  const int32_t headerBlockSize = static_cast<int32_t>(headerBlockBytes.size());
  headerBlock_ = std::make_unique<DataBlock>(
      *headerDirectory,
      DataArray::createDataArray(machineCode_, std::move(headerBlockBytes), 0, headerBlockSize));
  endHeaderBlockWithItsItems();
  headerDirectory_.hold(std::move(headerDirectory));
  subfileDirectory_.hold(std::move(subfileDirectory));
  lastPositionedIndex_ = 0;
  currentPosition_ = kHeaderSize;
  endOfSubfiles_ = geometry_.subfileTableOffset;
  walkReachesRecordsEnd_ = false;
  committedRecordsEnd_ = durableRecordsEnd_ = endOfSubfiles_;
  room_.reset(source.length());
  table_.reset();
  if (switches_.hasTable()) {
    table_ = std::make_unique<SubfileTable>(switches_.indexTable, switches_.tValueTable, 0);
    table_->read(source, geometry_.subfileTableOffset, geometry_.subfileTableSize, *input_);
  }
  // An empty container makes its subfile block when it is first needed, so that a
  // directory alone never decides an allocation.
  if (geometry_.nbrSubfiles > 0) {
    checkSubfileDirectoryFits();
    makeSubfileBlock(true);
  }
  checkRecordsFit();
}

// Stored bytes after the last item of the header block belong to no item, and a close does
// not write them back: the block ends with its items, as it does once written back.
void OrvFile::endHeaderBlockWithItsItems() {
  DataArray& array = headerBlock_->getDataArray();
  const int32_t size = headerBlock_->totalSize();
  array.setWindow(array.offset(), size);
  const uint8_t* first = array.buffer() + array.offset();
  loggedHeaderBlock_.assign(first, first + size);
}

void OrvFile::create(const char* fileName, WideString dataOrigin, WideString application,
                     WideString fileDescription, DataDirectory* headerDataDirectory,
                     DataDirectory* subfileDataDirectory, int32_t estimatedNbrSubfiles,
                     int32_t flags) {
  requireClosed();
  if (fileName == nullptr) throw IllegalArgumentException("fileName");
  if (dataOrigin.isEmpty()) throw IllegalArgumentException("dataOrigin");
  if (application.isEmpty()) throw IllegalArgumentException("application");
  if (fileDescription.isEmpty()) throw IllegalArgumentException("fileDescription");
  if (headerDataDirectory == nullptr) throw IllegalArgumentException("headerDataDirectory");
  if (subfileDataDirectory == nullptr) throw IllegalArgumentException("subfileDataDirectory");
  // A caller's directory serves one role of one container, or it would be destroyed twice.
  auto taken = [](const DataDirectory* d) { return !d->factoryOwned() && d->inContainer(); };
  if (taken(headerDataDirectory)) throw IllegalArgumentException("headerDataDirectory");
  if (taken(subfileDataDirectory) ||
      (subfileDataDirectory == headerDataDirectory && !subfileDataDirectory->factoryOwned())) {
    throw IllegalArgumentException("subfileDataDirectory");
  }
  if (estimatedNbrSubfiles < 1) throw IllegalArgumentException("estimatedNbrSubfiles");
  if ((flags & (FLAG_TVALUE_TABLE | FLAG_SUBFILE_TVALUE)) == 0)
    throw IllegalArgumentException("No tValue");

  try {
    ioBuffer_.assign(kIoBufferSize, 0);
    machineCode_ = MACHINE_CODE_INTEL;
    input_ = InputDataStream::createInputDataStream(machineCode_, nullptr, 0);
    output_ = OutputDataStream::createOutputDataStream(machineCode_, nullptr, 0);
    signature_ = WideString();
    dataOrigin_ = std::move(dataOrigin);
    application_ = std::move(application);
    fileDescription_ = std::move(fileDescription);
    if (subfileDataDirectory->hasVariableSize()) flags |= FLAG_VARIABLE_SIZE;
    if ((flags & FLAG_VARIABLE_SIZE) != 0 &&
        (flags & (FLAG_INDEX_TABLE | FLAG_SUBFILE_SIZE)) == 0) {
      throw IllegalArgumentException("No size or offset");
    }
    flags_ = flags;
    switches_ = FeatureSwitches::decode(flags);
    const int64_t headerSize = headerDataDirectory->dataSize();
    if (headerSize > INT32_MAX) throw IllegalArgumentException("headerDataDirectory");
    headerBlock_ = std::make_unique<DataBlock>(
        *headerDataDirectory,
        DataArray::createDataArray(machineCode_, {}, 0, static_cast<int32_t>(headerSize)));
    subfileDirectory_.directory = subfileDataDirectory;  // not owned until the file exists
    makeSubfileBlock(false);
    if (switches_.hasTable()) {
      table_ = std::make_unique<SubfileTable>(switches_.indexTable, switches_.tValueTable,
                                              estimatedNbrSubfiles);
    }
    file_ = files_->open(fileName, platform::File::Mode::kCreate);
    journalPath_ = files_->resolve(fileName) + "-journal";
    geometry_ = Geometry{};
    geometry_.reserved = 0;
    endOfSubfiles_ = kHeaderSize;
    walkReachesRecordsEnd_ = true;
    committedRecordsEnd_ = durableRecordsEnd_ = kHeaderSize;
    room_.reset(0);
    created_ = true;
    shownThroughJournal_ = false;
    // W1: the new container's journal first (it takes the place of any older one), then the
    // file emptied and flushed, so that no byte of a file it replaces comes back under it.
    // From here the empty container survives a crash: its journal holds it.
    headerDirectory_.directory = headerDataDirectory;
    startJournal();
    if (file_->length() != 0) {
      file_->truncate(0);
      file_->sync();
    }
  } catch (...) {
    // The directories stay the caller's.
    headerDirectory_.directory = nullptr;
    subfileDirectory_.directory = nullptr;
    release();
    throw;
  }
  headerDirectory_.hold(headerDataDirectory);
  subfileDirectory_.hold(subfileDataDirectory);
  // A factory directory serves any number of containers, on any threads: it is only read.
  if (!headerDataDirectory->factoryOwned()) headerDataDirectory->setInContainer();
  if (!subfileDataDirectory->factoryOwned()) subfileDataDirectory->setInContainer();
  everOpened_ = writeMode_ = true;
  currentIndex_ = -1;
  currentTValue_ = kNoTValue;
  lastPositionedIndex_ = 0;
  currentPosition_ = kHeaderSize;
  isOpen_ = true;
}

void OrvFile::close() {
  if (file_ && writeMode_) writeBack();
  release();
}

// A container that differs from its file commits; one that does not writes nothing.
void OrvFile::writeBack() {
  requireWritable();
  finishMove();
  if (!changed()) return;
  startJournal();
  commit();
}

void OrvFile::release() {
  journal_.reset();
  file_.reset();
  created_ = false;
  isOpen_ = false;
  ioBuffer_.clear();
  ioBuffer_.shrink_to_fit();
  // Blocks go before the directories they lay out.
  headerBlock_.reset();
  subfileBlock_.reset();
  headerDirectory_ = HeldDirectory{};
  subfileDirectory_ = HeldDirectory{};
  table_.reset();
  move_.reset();
  input_.reset();
  output_.reset();
}

const WideString& OrvFile::signature() const {
  requireOpen();
  return signature_;
}
const WideString& OrvFile::dataOrigin() const {
  requireOpen();
  return dataOrigin_;
}
const WideString& OrvFile::application() const {
  requireOpen();
  return application_;
}
const WideString& OrvFile::fileDescription() const {
  requireOpen();
  return fileDescription_;
}
int32_t OrvFile::flags() const {
  requireOpen();
  return flags_;
}
int32_t OrvFile::nbrSubfiles() const {
  requireOpen();
  return geometry_.nbrSubfiles;
}

DataBlock& OrvFile::getHeaderDataBlock() {
  requireOpen();
  return *headerBlock_;
}

DataBlock& OrvFile::getSubfileDataBlock() {
  requireOpen();
  if (!subfileBlock_) makeSubfileBlock(true);  // only an opened container makes it late
  return *subfileBlock_;
}

// Over zero bytes of the directory's static size; but an opened container's records bound what
// its block can need, so room beyond them (as a size-prefixed item's static size) is not made.
void OrvFile::makeSubfileBlock(bool opened) {
  DataDirectory& directory = *subfileDirectory_.directory;
  int64_t dataSize = directory.dataSize();
  if (opened)
    dataSize =
        std::min(dataSize, std::max(DataBlock::leastSize(directory), endOfSubfiles_ - kHeaderSize));
  if (dataSize > INT32_MAX - switches_.recordHeaderSize)
    throw IllegalArgumentException("subfileDataDirectory");
  subfileBlock_ = std::make_unique<DataBlock>(
      directory, DataArray::createDataArray(machineCode_, {}, switches_.recordHeaderSize,
                                            static_cast<int32_t>(dataSize)));
  if (!switches_.variableSize) fixedDataSize_ = subfileBlock_->totalSize();
}

}  // namespace orv
