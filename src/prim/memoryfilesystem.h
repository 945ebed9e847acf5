// MemoryFileSystem: files held in memory, for tests and fuzzing.
//
// Paths are taken literally (no case folding), and there are no drives. A path's folder is everything
// before its last '/'; the root folder "" always exists, others exist once
// added with addFolder or implied by an added file. A file opened for writing
// is replaced whole when it is closed, as on the real systems; a device is
// written in place.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "prim/filesystem.h"

namespace brisquen {

class MemoryFileSystem : public FileSystem {
 public:
  void addFile(const std::string& path, std::string bytes);
  void addFolder(const std::string& path);
  /// Appends to an existing file in place, as a board logging a call does,
  /// whoever has it open.
  void appendTo(const std::string& path, const std::string& bytes);
  /// A file of hole zero bytes, held as a length only, followed by tail; for
  /// reading (a write or a cut makes it an ordinary file of the tail alone).
  void addSparseFile(const std::string& path, std::int64_t hole, std::string tail);
  /// A character device: reading it gives its bytes, writing it keeps nothing.
  void addDevice(const std::string& path, std::string bytes = {});
  bool hasFile(const std::string& path) const;
  /// The bytes of a file; empty when it is missing.
  std::string contents(const std::string& path) const;
  /// The paths of all files, in byte order.
  std::vector<std::string> files() const;
  /// How many handles are open now.
  std::size_t openHandles() const;

  OpenResult openForRead(const std::string& path) override;
  OpenResult openForWrite(const std::string& path) override;
  IoResult read(FileHandle handle, char* into, std::size_t n) override;
  IoResult readAt(FileHandle handle, std::int64_t offset, char* into, std::size_t n) override;
  IoResult write(FileHandle handle, const char* from, std::size_t n) override;
  FsFault cutToEmpty(FileHandle handle) override;
  SizeResult size(FileHandle handle) override;
  FsFault setPosition(FileHandle handle, std::int64_t offset) override;
  FsFault close(FileHandle handle) override;
  void discard(FileHandle handle) override;

 private:
  struct File {
    std::string bytes;
    std::uint64_t inode = 0;
    FileKind kind = FileKind::regular;
    std::int64_t hole = 0;  // zero bytes ahead of bytes
    std::int64_t size() const { return hole + static_cast<std::int64_t>(bytes.size()); }
  };
  struct Open {
    std::shared_ptr<File> file;  // what is read and written
    std::int64_t position = 0;
    bool writable = false;
    std::shared_ptr<File> old;  // a file being replaced: what the path held, if anything
    std::string replaces;       // ... and the path, empty when written in place
  };
  bool folderExists(const std::string& path) const;
  OpenResult openHandle(const std::shared_ptr<File>& file, bool writable);
  Open* handle(FileHandle h);

  std::map<std::string, std::shared_ptr<File>> files_;
  std::set<std::string> folders_;
  std::vector<std::unique_ptr<Open>> handles_;
  std::uint64_t nextInode_ = 1;
};

}  // namespace brisquen
