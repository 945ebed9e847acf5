/*
 * Stands in for writing by counting bytes. openForWrite enters each handle it gives in written_,
 * and the other calls look there first; a handle not found there was opened for reading and goes
 * to the disk. An entry holds either the old file, open on the disk under that same handle, or a
 * made-up handle that must never reach the disk. close takes the entry out, so the count is gone
 * after it.
 */
#include "prim/dryrunfilesystem.h"

namespace brisquen {

DryRunFileSystem::~DryRunFileSystem() {
  while (!written_.empty()) discard(written_.begin()->first);
}

OpenResult DryRunFileSystem::openForRead(const std::string& path) { return disk_.openFile(path); }

OpenResult DryRunFileSystem::openForWrite(const std::string& path) {
  Target target = disk_.lookAtTarget(path);
  if (target.fault != FsFault::none) {
    if (target.folder >= 0) disk_.closeFolder(target.folder);
    return {-1, target.fault, target.status, target.identified};
  }
  // Noted before the branch below returns for a pipe left unopened; close leaves the note, so
  // wasPipe still answers afterwards.
  if (target.status.kind == FileKind::fifo) pipes_.insert(path);
  if (target.file < 0) {
    // Not there yet, or a device or a pipe looked at without opening it.
    const FsFault refused = target.there ? FsFault::none : disk_.mayCreateIn(target.folder);
    disk_.closeFolder(target.folder);
    if (refused != FsFault::none) return {-1, refused, {}};
    const FileHandle handle = nextMissing_++;
    written_[handle] = Written{};
    return {handle, FsFault::none, target.status};
  }
  disk_.closeFolder(target.folder);
  // The count starts at 0, not at the old length: 20 bytes written over a file of 500 give a size
  // of 20.
  written_[target.file] = Written{target.file, 0};
  return {target.file, FsFault::none, target.status};
}

IoResult DryRunFileSystem::read(FileHandle handle, char* into, std::size_t n) {
  if (written_.count(handle) != 0) return {0, FsFault::none};
  return disk_.read(handle, into, n);
}

IoResult DryRunFileSystem::readAt(FileHandle handle, std::int64_t offset, char* into, std::size_t n) {
  // The old content stays readable here while the file is being written, though read gives the end
  // at once.
  if (const auto it = written_.find(handle); it != written_.end() && it->second.old < 0) return {0, FsFault::none};
  return disk_.readAt(handle, offset, into, n);
}

IoResult DryRunFileSystem::write(FileHandle handle, const char*, std::size_t n) {
  const auto it = written_.find(handle);
  if (it == written_.end()) return {0, FsFault::other};
  it->second.size += static_cast<std::int64_t>(n);
  return {n, FsFault::none};
}

FsFault DryRunFileSystem::cutToEmpty(FileHandle handle) {
  const auto it = written_.find(handle);
  if (it == written_.end()) return FsFault::other;
  it->second.size = 0;
  return FsFault::none;
}

SizeResult DryRunFileSystem::size(FileHandle handle) {
  if (const auto it = written_.find(handle); it != written_.end()) return {it->second.size, FsFault::none};
  return disk_.size(handle);
}

FsFault DryRunFileSystem::setPosition(FileHandle handle, std::int64_t offset) {
  if (written_.count(handle) != 0) return FsFault::none;
  return disk_.setPosition(handle, offset);
}

FsFault DryRunFileSystem::close(FileHandle handle) {
  if (const auto it = written_.find(handle); it != written_.end()) {
    const FileHandle old = it->second.old;
    written_.erase(it);
    return old >= 0 ? disk_.close(old) : FsFault::none;
  }
  return disk_.close(handle);
}

// Nothing was written, so there is nothing to undo; close also erases the entry, which ends the
// destructor's loop.
void DryRunFileSystem::discard(FileHandle handle) { close(handle); }

}  // namespace brisquen
