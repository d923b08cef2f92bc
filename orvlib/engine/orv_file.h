#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "data/data_block.h"
#include "data/data_directory.h"
#include "engine/flags.h"
#include "engine/change_journal.h"
#include "engine/growth_room.h"
#include "engine/journal_format.h"
#include "engine/journal_scan.h"
#include "engine/subfile_table.h"
#include "io/adler32.h"
#include "io/data_stream.h"
#include "io/wide_string.h"
#include "platform/platform.h"

namespace orv {

// An open container file: a 504-byte header, the subfile records, the subfile table and the
// directory region (both directories, the header data block and a checksum). Read-write
// containers write records as they come and everything else when they close. From the first
// change until a close has written it all, a journal beside the file lets the next open
// recover the container: the state of the last close and every change that returned
// success (docs/container-journal.md). An open for reading shows that state from memory.
class OrvFile {
 public:
  static constexpr int32_t kHeaderSize = 504;
  static constexpr double kNoTValue = -1e37;

  explicit OrvFile(std::shared_ptr<platform::FileSystem> files = platform::systemFileSystem());
  ~OrvFile();  // closes an open container; a failure then is swallowed
  OrvFile(const OrvFile&) = delete;
  OrvFile& operator=(const OrvFile&) = delete;

  // Lifecycle. A failed open or create leaves the object closed with no file attached.
  void open(const char* fileName, const char* access);
  void create(const char* fileName, WideString dataOrigin, WideString application,
              WideString fileDescription, DataDirectory* headerDataDirectory,
              DataDirectory* subfileDataDirectory, int32_t estimatedNbrSubfiles, int32_t flags);
  // Writes a read-write container back and releases everything. When writing fails the
  // container stays open, nothing lost, and close may be called again.
  void close();
  // Whether the last open was with "r". No state check: a closed container answers for its
  // last open.
  bool isReadOnly() const { return everOpened_ && !writeMode_; }
  // Whether the open showed the container through a journal a writer left (read only: the
  // recovered state is in memory and the files are as they were).
  bool shownThroughJournal() const { return shownThroughJournal_; }

  // Header fields (the container must be open).
  const WideString& signature() const;
  const WideString& dataOrigin() const;
  const WideString& application() const;
  const WideString& fileDescription() const;
  int32_t flags() const;
  int32_t nbrSubfiles() const;

  // Subfiles.
  double readSubfile(int32_t index);
  void writeSubfile(int32_t index, double tValue);
  double getTValue(int32_t index);
  int32_t getIndex(double tValue);
  int32_t getCurrentIndex() const { return currentIndex_; }
  double getCurrentTValue() const { return currentTValue_; }
  DataBlock& getHeaderDataBlock();
  DataBlock& getSubfileDataBlock();

  // Removing ranges of subfiles (first..last, inclusive) in place. When moving the records
  // behind fails, the range is gone all the same and the move is finished by the next
  // operation that reaches the records, or by close.
  void deleteSubfiles(int32_t first, int32_t last);
  void keepSubfiles(int32_t first, int32_t last);

 private:
  struct Geometry {  // the numbers of the header
    int32_t nbrSubfiles = 0;
    int32_t reserved = 0;
    int64_t headerDataDirectoryOffset = 0, subfileDataDirectoryOffset = 0,
            headerDataBlockOffset = 0, firstSubfileOffset = kHeaderSize,
            subfileTableOffset = kHeaderSize;
    int32_t headerDataDirectorySize = 0, subfileDataDirectorySize = 0, headerDataBlockSize = 0,
            subfileTableSize = 0;
  };
  struct RecordHeader {
    double tValue = 0.0;
    int32_t size = 0;
  };
  // A directory the container may or may not own.
  struct HeldDirectory {
    DataDirectory* directory = nullptr;
    std::unique_ptr<DataDirectory> owned;
    void hold(DataDirectory* d) {
      directory = d;
      if (!d->factoryOwned()) owned.reset(d);
    }
    void hold(std::unique_ptr<DataDirectory> d) {
      directory = d.get();
      owned = std::move(d);
    }
  };

  // State checks.
  void requireOpen() const;
  void requireWritable() const;
  void requireClosed() const;
  [[noreturn]] void corrupted() const;

  // Header and directory region, read from `source`: the container's file, or a view of the
  // state a journal starts from.
  void readHeader(platform::File& source);
  void readDirectoryRegion(platform::File& source, std::unique_ptr<DataDirectory>& headerDirectory,
                           std::unique_ptr<DataDirectory>& subfileDirectory,
                           std::vector<uint8_t>& headerBlockBytes);
  std::unique_ptr<DataDirectory> inflateHeaderDirectory(const uint8_t* region);
  void checkGeometry(int64_t fileLength) const;
  // The header and the directory region as a close writes them, into ioBuffer_: the header in
  // its first 504 bytes, the region after it. Returns the region's size.
  int32_t encodeHeaderAndDirectoryRegion();
  void loadState(platform::File& source);  // header, directories, blocks and table
  void endHeaderBlockWithItsItems();        // also what the file is taken to hold of it
  void writeBack();
  void release();

  // The journal (engine/journaling.cpp). Every change starts it first; a close commits.
  void startJournal();
  void logHeaderBlock();
  // A BEFORE image of a record's `length` bytes at `offset`, which `next` will overwrite;
  // flushed first when `flush`. Returns the bytes.
  std::vector<uint8_t> logBefore(int64_t offset, const uint8_t* next, int64_t length, bool flush);
  int64_t closedSize(int32_t count) const;
  void commit();
  bool changed() const;
  journal::RecordEntry recordEntry(int32_t index, double tValue, int64_t offset,
                                   const uint8_t* record, int32_t length) const;
  uint32_t stateChecksum() const;
  // Whether the bytes from `offset` on are on the disk as the file holds them now, and where
  // that stops being so, or starts (at most `limit`).
  bool onDisk(int64_t offset) const;
  int64_t sameOnDisk(int64_t offset, int64_t limit) const;

  // Recovery from the journal a writer left (engine/recovery.cpp). Returns false when the
  // journal is to be passed over and the file opened as it is, and then whether it is to be
  // removed once the file has opened.
  bool openThroughJournal(platform::File::Mode mode, bool& removeOnceOpen);
  size_t replay(const journal::Scan& scan);
  bool replayChange(const journal::Change& change, bool proofRead);

  // Subfile records.
  void makeSubfileBlock(bool opened);
  void checkSubfileDirectoryFits() const;
  void checkRecordsFit() const;
  void ensureBuffer(size_t size);
  int64_t recordStart(int32_t index);
  void seekSubfile(int32_t index);
  int64_t recordSize();
  RecordHeader readRecordHeader(int64_t start, bool checkTag);
  double recordTValue(int32_t index);
  int32_t nearestInFixedRecords(double t);
  int32_t nearestInVariableRecords(double t);

  // Range removal.
  struct PendingMove {  // records on their way down the file
    int64_t source = 0, destination = 0, length = 0, moved = 0;
    std::vector<uint8_t> piece;
    int32_t held = 0;  // bytes of `piece` read but not yet written
    uint32_t sum = 1;  // Adler-32 of the bytes moved so far
    // What the journal records once the records are all down, and how far that got.
    journal::RemovalEntry removal;
    bool flushed = false, logged = false;
  };
  int64_t recordEnd(int32_t index);
  // The bookkeeping of a removal whose range lies from `start` to `end` in the file; returns
  // the move it needs (source, destination, length; length 0 for none).
  struct Move {
    int64_t source = 0, destination = 0, length = 0;
  };
  Move moveFor(bool keep, int64_t start, int64_t end) const;
  Move removeFromBookkeeping(bool keep, int32_t first, int32_t last, int64_t start, int64_t end);
  void removeRange(bool keep, int32_t first, int32_t last);
  void moveDown(const Move& move, const journal::RemovalEntry& removal);
  void finishMove();
  void appendToBookkeeping(double tValue, int64_t position, int32_t n);

  std::shared_ptr<platform::FileSystem> files_;
  std::string journalPath_;
  std::unique_ptr<platform::File> file_;
  std::unique_ptr<ChangeJournal> journal_;
  bool created_ = false;             // a new container, written by its close whatever happens
  bool shownThroughJournal_ = false;
  int64_t committedRecordsEnd_ = 0;  // where the records of the file's closed state end
  int64_t durableRecordsEnd_ = 0;    // where the records end that the last flush made durable
  // Records rewritten since the container's last flush: offset, length.
  std::map<int64_t, int64_t> rewrittenSinceFlush_;
  GrowthRoom room_;                  // held for the file to grow into
  std::vector<uint8_t> loggedHeaderBlock_;  // the header block as the file or the journal has it
  bool isOpen_ = false;  // a file is attached and usable: what the state checks test
  // The access of the last open or create: everOpened_ is set once a file is attached and,
  // like writeMode_, is not cleared when the container closes, so isReadOnly() needs no
  // state check. While the container is open, everOpened_ and isOpen_ agree.
  bool everOpened_ = false;
  bool writeMode_ = false;
  WideString signature_, dataOrigin_, application_, fileDescription_;
  uint8_t machineCode_ = 0;
  int32_t flags_ = 0;
  FeatureSwitches switches_{};
  Geometry geometry_;
  std::vector<uint8_t> ioBuffer_;
  std::unique_ptr<InputDataStream> input_;
  std::unique_ptr<OutputDataStream> output_;
  Adler32 checksum_;
  HeldDirectory headerDirectory_, subfileDirectory_;
  std::unique_ptr<DataBlock> headerBlock_, subfileBlock_;
  int32_t fixedDataSize_ = 0;
  std::unique_ptr<SubfileTable> table_;
  std::unique_ptr<PendingMove> move_;  // a move that a failed read or write interrupted
  int64_t endOfSubfiles_ = kHeaderSize;
  bool walkReachesRecordsEnd_ =
      false;  // the size fields lead from the first record to endOfSubfiles_
  int32_t lastPositionedIndex_ = 0;
  int64_t currentPosition_ = kHeaderSize;
  int32_t currentIndex_ = -1;
  double currentTValue_ = kNoTValue;
};

}  // namespace orv
