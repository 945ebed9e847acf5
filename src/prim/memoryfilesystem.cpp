/*
 * Keeps each file as a shared File in a map from path to content, and each opening as a slot in a
 * table whose index is the handle. Opening a plain or missing file for writing makes a fresh File
 * and leaves the map alone; close then puts it under the path, while discard only lets it go. An
 * Open shares ownership of its File, so a reader that opened earlier goes on reading the old
 * content after a replacement. Calls on a handle that is closed or out of range answer
 * FsFault::other, except discard, which does nothing.
 */
#include "prim/memoryfilesystem.h"

#include <algorithm>
#include <cstring>

namespace brisquen {

namespace {

// "a/b.txt" gives "a"; "b.txt" and "/b.txt" both give "", the root.
std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void MemoryFileSystem::addFolder(const std::string& path) {
  // Adds the parents too: "a/b/c" enters "a/b/c", "a/b" and "a". The walk ends at "", which is not
  // stored because folderExists accepts it anyway.
  for (std::string p = path; !p.empty(); p = folderOf(p)) folders_.insert(p);
}

void MemoryFileSystem::addFile(const std::string& path, std::string bytes) {
  addFolder(folderOf(path));
  auto file = std::make_shared<File>();
  file->bytes = std::move(bytes);
  file->inode = nextInode_++;
  // Adding a path again puts a new File with a new inode there; handles open on the earlier one
  // keep that one.
  files_[path] = std::move(file);
}

void MemoryFileSystem::appendTo(const std::string& path, const std::string& bytes) {
  // Changes the shared File itself, so a handle already reading it finds the new bytes. A path
  // that is missing is passed over.
  if (const auto it = files_.find(path); it != files_.end()) it->second->bytes += bytes;
}

void MemoryFileSystem::addSparseFile(const std::string& path, std::int64_t hole, std::string tail) {
  addFile(path, std::move(tail));
  // Only the tail takes memory; size() adds the hole's length to it.
  files_[path]->hole = hole;
}

void MemoryFileSystem::addDevice(const std::string& path, std::string bytes) {
  addFile(path, std::move(bytes));
  files_[path]->kind = FileKind::charDevice;
}

bool MemoryFileSystem::hasFile(const std::string& path) const { return files_.count(path) != 0; }

std::string MemoryFileSystem::contents(const std::string& path) const {
  const auto it = files_.find(path);
  // A file still being written shows its old bytes here until close, and a hole is not included.
  return it == files_.end() ? std::string() : it->second->bytes;
}

std::vector<std::string> MemoryFileSystem::files() const {
  std::vector<std::string> paths;
  for (const auto& [path, file] : files_) paths.push_back(path);
  return paths;
}

std::size_t MemoryFileSystem::openHandles() const {
  // A closed handle leaves a null slot behind, so the table's length would count too many.
  return static_cast<std::size_t>(
      std::count_if(handles_.begin(), handles_.end(), [](const auto& h) { return h != nullptr; }));
}

bool MemoryFileSystem::folderExists(const std::string& path) const { return path.empty() || folders_.count(path) != 0; }

MemoryFileSystem::Open* MemoryFileSystem::handle(FileHandle h) {
  if (h < 0 || static_cast<std::size_t>(h) >= handles_.size()) return nullptr;
  return handles_[static_cast<std::size_t>(h)].get();
}

OpenResult MemoryFileSystem::openHandle(const std::shared_ptr<File>& file, bool writable) {
  // Slots are not reused, so an old handle stays invalid instead of naming a later opening. Each
  // Open lives behind its own pointer and does not move when the table grows.
  handles_.push_back(std::make_unique<Open>(Open{file, 0, writable, nullptr, {}}));
  const OpenedFile opened{{1, file->inode, {}}, file->kind, file->size()};
  return {static_cast<FileHandle>(handles_.size() - 1), FsFault::none, opened};
}

OpenResult MemoryFileSystem::openForRead(const std::string& path) {
  if (namesADrive(path)) return {-1, FsFault::noDrive, {}};
  if (folders_.count(path) != 0) return {-1, FsFault::isFolder, {}};
  const auto it = files_.find(path);
  if (it == files_.end()) return {-1, folderExists(folderOf(path)) ? FsFault::noEntry : FsFault::noFolder, {}};
  return openHandle(it->second, false);
}

OpenResult MemoryFileSystem::openForWrite(const std::string& path) {
  if (namesADrive(path)) return {-1, FsFault::noDrive, {}};
  if (folders_.count(path) != 0) return {-1, FsFault::isFolder, {}};
  const auto it = files_.find(path);
  // A device gets its stored File, and replaces stays empty, which tells close that there is
  // nothing to put in place.
  if (it != files_.end() && it->second->kind != FileKind::regular) return openHandle(it->second, true);
  if (it == files_.end() && !folderExists(folderOf(path))) return {-1, FsFault::noFolder, {}};
  auto fresh = std::make_shared<File>();
  fresh->inode = nextInode_++;
  OpenResult opened = openHandle(fresh, true);
  // openHandle has just appended this slot, so the last one is ours.
  Open& open = *handles_.back();
  open.replaces = path;
  if (it != files_.end()) {
    open.old = it->second;
    // Reports the file the path named, not the fresh one, so its identity equals the one a reader
    // of the same path got.
    opened.file = {{1, it->second->inode, {}}, FileKind::regular, it->second->size()};
  } else {
    // Inodes are handed out from 1, so 0 together with the path matches no stored file, while two
    // openings of the same missing path compare equal.
    opened.file = {{1, 0, path}, FileKind::regular, 0};
  }
  return opened;
}

namespace {

// Up to n bytes of file from offset on, the hole reading as zeros.
std::size_t copyOut(const std::string& bytes, std::int64_t hole, std::int64_t offset, char* into, std::size_t n) {
  // With a hole of 4, bytes "ab", offset 3 and n 10, the loop writes one zero and reaches offset
  // 4; then both bytes follow and the result is 3.
  std::size_t done = 0;
  for (; done < n && offset < hole; ++done, ++offset) into[done] = '\0';
  // An offset at or past the end must leave here, or the unsigned bytes.size() - from below would
  // wrap round.
  if (done == n || offset - hole >= static_cast<std::int64_t>(bytes.size())) return done;
  const auto from = static_cast<std::size_t>(offset - hole);
  const std::size_t count = std::min(n - done, bytes.size() - from);
  std::memcpy(into + done, bytes.data() + from, count);
  return done + count;
}

}  // namespace

IoResult MemoryFileSystem::read(FileHandle h, char* into, std::size_t n) {
  Open* open = handle(h);
  if (open == nullptr || open->writable) return {0, FsFault::other};
  const std::size_t count = copyOut(open->file->bytes, open->file->hole, open->position, into, n);
  open->position += static_cast<std::int64_t>(count);
  return {count, FsFault::none};
}

IoResult MemoryFileSystem::readAt(FileHandle h, std::int64_t offset, char* into, std::size_t n) {
  Open* open = handle(h);
  if (open == nullptr || offset < 0) return {0, FsFault::other};
  // A handle that replaces a file reads what the path held at opening, not what has been written
  // since; a null old means the path held nothing, which reads as an empty file.
  const File* what = open->replaces.empty() ? open->file.get() : open->old.get();
  if (what == nullptr) return {0, FsFault::none};
  return {copyOut(what->bytes, what->hole, offset, into, n), FsFault::none};
}

IoResult MemoryFileSystem::write(FileHandle h, const char* from, std::size_t n) {
  Open* open = handle(h);
  if (open == nullptr || !open->writable) return {0, FsFault::other};
  // Claims all n bytes as written; neither the stored bytes nor the position change.
  if (open->file->kind == FileKind::charDevice) return {n, FsFault::none};
  open->file->hole = 0;
  auto& bytes = open->file->bytes;
  const std::size_t at = static_cast<std::size_t>(open->position);
  // Grows only when the write passes the end. With 2 bytes held, position 5 and n 3, the file
  // becomes 8 bytes long, and bytes 2 to 4 are zeros.
  if (bytes.size() < at + n) bytes.resize(at + n, '\0');
  std::memcpy(bytes.data() + at, from, n);
  open->position += static_cast<std::int64_t>(n);
  return {n, FsFault::none};
}

FsFault MemoryFileSystem::cutToEmpty(FileHandle h) {
  Open* open = handle(h);
  if (open == nullptr || !open->writable) return FsFault::other;
  open->file->bytes.clear();
  open->file->hole = 0;
  open->position = 0;
  return FsFault::none;
}

SizeResult MemoryFileSystem::size(FileHandle h) {
  Open* open = handle(h);
  if (open == nullptr) return {0, FsFault::other};
  // For a replacement this is the length of the new content, 0 at first; the old length is in the
  // OpenResult.
  return {open->file->size(), FsFault::none};
}

FsFault MemoryFileSystem::setPosition(FileHandle h, std::int64_t offset) {
  Open* open = handle(h);
  if (open == nullptr || offset < 0) return FsFault::other;
  // A position past the end is accepted: reading there gives 0 bytes, and writing fills the gap
  // with zeros.
  open->position = offset;
  return FsFault::none;
}

FsFault MemoryFileSystem::close(FileHandle h) {
  Open* open = handle(h);
  if (open == nullptr) return FsFault::other;
  // This is the moment the path changes. Of two writers on one path, the last to close decides
  // what it holds.
  if (!open->replaces.empty()) files_[open->replaces] = open->file;
  handles_[static_cast<std::size_t>(h)].reset();
  return FsFault::none;
}

void MemoryFileSystem::discard(FileHandle h) {
  // The map never held the fresh File, so dropping the slot is enough to leave the path as it was.
  if (handle(h) != nullptr) handles_[static_cast<std::size_t>(h)].reset();
}

}  // namespace brisquen
