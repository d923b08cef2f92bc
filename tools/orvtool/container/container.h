#pragma once
// A container and its items through orvlib's C interface only.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context.h"
#include "orvlib.h"
#include "staged_file.h"

namespace orvtool {

struct Axis {
  std::string name;
  std::string units;
  int type = NO_TYPE;
  int nPts = 0;
  double min = 0;
  double max = 0;
};

// One descriptor of a directory, copied out.
struct Item {
  int index = 0;
  std::string name;
  int nbrDim = 1;
  std::array<Axis, 4> axes;

  // Number of elements that value access addresses: the product of the coordinate axes'
  // point counts.
  int64_t nbrPoints() const;
  bool isText() const { return axes[0].type == TYPE_ASCII_STRING || axes[0].type == TYPE_STRING; }
  // Numbers that read out as one real value each (byte to double, no complex, no colour).
  bool isReal() const;
  // A real item over one coordinate axis that is computed or stored: a spectrum.
  bool isSeries() const;
};

std::string typeName(int type);
// "Wavelength / nm", or the name alone when there are no units.
std::string axisTitle(const Axis& axis);
std::string flagNames(int flags);

std::vector<Item> itemsOf(DataBlock* block);

// Elements of a real or complex item as text, `count` at a time from `first` (JSON tokens when
// `json`: null for a value that is not finite, [re, im] for a complex one).
std::vector<std::string> elementTexts(DataBlock* block, const Item& item, int first, int count,
                                      bool json);
std::string itemText(DataBlock* block, const Item& item);
std::vector<double> realValues(DataBlock* block, const Item& item);
// `count` coordinates of axis 1..3 from `first`, computed or stored.
std::vector<double> axisValues(DataBlock* block, const Item& item, int axis, int first, int count);

// An open container, closed by close() or the destructor.
class Container {
 public:
  // Read only. A file that orvlib refuses is reported with the fault verify finds in it, or
  // with why the journal beside it is not its own. Read through a journal (orvlib then shows
  // the recovered state without writing it), it says so on the context's error stream.
  static Container open(Context& context, const std::string& path);
  // A new container, written beside `path` and moved over it by close(), so that a file there
  // stays as it was until the new one is complete.
  static Container create(const std::string& path, const std::string& dataOrigin,
                          const std::string& application, const std::string& description,
                          DataDirectory* header, DataDirectory* subfiles, int estimatedNbrSubfiles,
                          int flags);
  Container(Container&& other) noexcept;
  Container& operator=(Container&&) = delete;
  ~Container();

  const std::string& path() const { return path_; }
  std::string signature() const;
  std::string dataOrigin() const;
  std::string application() const;
  std::string description() const;
  int flags() const;
  int subfileCount() const;
  double tValue(int index) const;
  // The lowest and highest tValue of a container with subfiles; `read` hears the count read.
  std::pair<double, double> tValueRange(const std::function<void(int)>& read) const;
  // Loads subfile `index` into the subfile block and returns its tValue.
  double readSubfile(int index);
  void appendSubfile(double tValue);
  DataBlock* headerBlock() const;
  DataBlock* subfileBlock() const;
  // Writes a new container and puts it in place; throws when that fails.
  void close();
  // Closes without putting a new container in place (the destructor's way when close() was
  // not called): it is removed, with its journal.
  void discard();

 private:
  Container(std::string path, OrvFile* file, std::optional<StagedFile> staged = std::nullopt)
      : path_(std::move(path)), file_(file), staged_(std::move(staged)) {}
  std::string path_;
  OrvFile* file_;
  std::optional<StagedFile> staged_;  // where a new container is written
};

}  // namespace orvtool
