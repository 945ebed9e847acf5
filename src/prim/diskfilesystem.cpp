#include "prim/diskfilesystem.h"

#include <algorithm>
#include <limits>

namespace brisquen {

namespace {

constexpr int lockStepMs = 20;
constexpr int renameStepMs = 100;

// Refusals after which the file is written in place, where the old file may
// still be written: the folder takes no new file, the name cannot be renamed
// over, or the old file's rights cannot all be given to a new one.
bool writesInPlaceAfter(FsFault f) {
  return f == FsFault::accessDenied || f == FsFault::readOnly || f == FsFault::notReplaceable;
}

// Reads digits from name at i on; false when there are none or too many.
bool digitsAt(std::string_view name, std::size_t& i, std::uint64_t& value) {
  const std::size_t from = i;
  value = 0;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
    const auto digit = static_cast<std::uint64_t>(name[i] - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
    ++i;
  }
  return i > from;
}

}  // namespace

bool DiskFileSystem::isNewFileName(std::string_view name, std::uint64_t& maker) {
  if (name.size() <= newFilePrefix.size() + newFileSuffix.size() || !name.starts_with(newFilePrefix) ||
      !name.ends_with(newFileSuffix)) {
    return false;
  }
  const std::string_view middle =
      name.substr(newFilePrefix.size(), name.size() - newFilePrefix.size() - newFileSuffix.size());
  std::size_t i = 0;
  std::uint64_t count = 0, number = 0;
  if (!digitsAt(middle, i, maker) || i >= middle.size() || middle[i++] != '-') return false;
  if (!digitsAt(middle, i, count) || i >= middle.size() || middle[i++] != '-') return false;
  return digitsAt(middle, i, number) && i == middle.size();
}

DiskFileSystem::~DiskFileSystem() {
  // Whatever was never closed is not put in place.
  while (!replacements_.empty()) discard(replacements_.begin()->first);
  while (!inPlace_.empty()) discard(inPlace_.begin()->first);
}

OpenResult DiskFileSystem::openForRead(const std::string& path) { return disk_.openFile(path); }

OpenResult DiskFileSystem::openForWrite(const std::string& path) {
  Target target = disk_.openTarget(path);
  if (target.fault != FsFault::none) {
    if (target.folder >= 0) disk_.closeFolder(target.folder);
    return {-1, target.fault, target.status, target.identified};
  }
  const OpenedFile file = target.status;
  if (target.file < 0) {
    // Nothing there yet: the new file is all there will be.
    OpenResult made = startReplacement(target.folder, target.name, -1);
    if (made.fault != FsFault::none) {
      disk_.closeFolder(target.folder);
      return {-1, made.fault, {}};
    }
    made.file = file;
    return made;
  }
  if (file.kind == FileKind::regular && file.links == 1) {
    OpenResult made = startReplacement(target.folder, target.name, target.file);
    if (made.fault == FsFault::none) {
      made.file = file;
      return made;
    }
    if (!writesInPlaceAfter(made.fault)) {
      disk_.close(target.file);
      disk_.closeFolder(target.folder);
      return {-1, made.fault, {}};
    }
  }
  disk_.closeFolder(target.folder);
  // Written in place: a device, a pipe, a file with other names (a rename
  // would part them from this one), or one that no new file may replace.
  // Another run writing it is waited for; this run's own lock on it is not:
  // the second opening is refused as the same file anyway.
  if (file.kind == FileKind::regular) {
    if (!lockedHere(file.identity) && !lockWithin(target.file)) {
      disk_.close(target.file);
      return {-1, FsFault::busy, {}};
    }
    inPlace_[target.file] = InPlace{file.identity, {}};
  }
  return {target.file, FsFault::none, file};
}

OpenResult DiskFileSystem::startReplacement(FolderHandle folder, const std::string& target, FileHandle old) {
  removeLeftovers(folder);
  const std::string name = newFileName();
  const NewFile made = disk_.createFile(folder, name);
  if (made.fault != FsFault::none) return {-1, made.fault, {}};
  // The lock tells a run that finds the file whether its maker still holds it.
  disk_.tryLock(made.handle);
  Replacement r{folder, target, made.named ? name : std::string(), old};
  if (old >= 0 && disk_.copyRights(old, made.handle) != FsFault::none) {
    // Whoever the old file's rights let in or keep out, the new one would
    // differ: the old one is written instead.
    disk_.close(made.handle);
    if (made.named) disk_.remove(folder, name);
    return {-1, FsFault::notReplaceable, {}};
  }
  replacements_[made.handle] = std::move(r);
  return {made.handle, FsFault::none, {}};
}

IoResult DiskFileSystem::read(FileHandle handle, char* into, std::size_t n) { return disk_.read(handle, into, n); }

IoResult DiskFileSystem::readAt(FileHandle handle, std::int64_t offset, char* into, std::size_t n) {
  if (const auto it = replacements_.find(handle); it != replacements_.end()) {
    if (it->second.old < 0) return {0, FsFault::none};
    return disk_.readAt(it->second.old, offset, into, n);
  }
  return disk_.readAt(handle, offset, into, n);
}

IoResult DiskFileSystem::write(FileHandle handle, const char* from, std::size_t n) {
  if (const auto it = inPlace_.find(handle); it != inPlace_.end()) {
    it->second.content.append(from, n);
    return {n, FsFault::none};
  }
  if (const auto it = replacements_.find(handle); it != replacements_.end() && disk_.openFilesBlockRenames()) {
    letGoOfOld(it->second);
  }
  return disk_.write(handle, from, n);
}

FsFault DiskFileSystem::cutToEmpty(FileHandle handle) {
  if (const auto it = inPlace_.find(handle); it != inPlace_.end()) {
    it->second.content.clear();
    return FsFault::none;
  }
  if (const auto it = replacements_.find(handle); it != replacements_.end() && disk_.openFilesBlockRenames()) {
    letGoOfOld(it->second);
  }
  if (const FsFault cut = disk_.cut(handle, 0); cut != FsFault::none) return cut;
  return disk_.setPosition(handle, 0);
}

SizeResult DiskFileSystem::size(FileHandle handle) {
  if (const auto it = inPlace_.find(handle); it != inPlace_.end()) {
    return {static_cast<std::int64_t>(it->second.content.size()), FsFault::none};
  }
  return disk_.size(handle);
}

FsFault DiskFileSystem::setPosition(FileHandle handle, std::int64_t offset) {
  return disk_.setPosition(handle, offset);
}

FsFault DiskFileSystem::close(FileHandle handle) {
  if (const auto it = replacements_.find(handle); it != replacements_.end()) {
    Replacement r = std::move(it->second);
    replacements_.erase(it);
    return putInPlace(handle, r);
  }
  FsFault fault = FsFault::none;
  if (const auto held = inPlace_.find(handle); held != inPlace_.end()) {
    fault = writeOver(handle, held->second.content);
    inPlace_.erase(held);
  }
  const FsFault closed = disk_.close(handle);  // the lock goes with it
  return fault != FsFault::none ? fault : closed;
}

void DiskFileSystem::discard(FileHandle handle) {
  if (const auto it = replacements_.find(handle); it != replacements_.end()) {
    Replacement r = std::move(it->second);
    replacements_.erase(it);
    finishReplacement(handle, r, true);
    return;
  }
  inPlace_.erase(handle);  // the old content was never touched
  disk_.close(handle);
}

// The new file gets a name if it has none and is closed, which is where a
// system that reports a write only then (a file system over a network) says
// so, and is renamed over its target. Where the name cannot be renamed over
// but the old file may be written, the new content is written over the old
// under the old one's lock.
FsFault DiskFileSystem::putInPlace(FileHandle h, Replacement& r) {
  FsFault fault = FsFault::none;
  if (r.name.empty()) {
    const std::string name = newFileName();
    fault = disk_.giveName(h, r.folder, name);
    if (fault == FsFault::none) r.name = name;
  }
  if (const FsFault closed = disk_.close(h); fault == FsFault::none) fault = closed;
  if (fault == FsFault::none) {
    if (disk_.openFilesBlockRenames()) letGoOfOld(r);
    fault = renameWithin(r);
  }
  const bool renamed = fault == FsFault::none;
  if (writesInPlaceAfter(fault) && r.old >= 0) fault = writeOverOld(r);
  finishReplacement(-1, r, !renamed);
  return fault;
}

// The new file's content, read back by its name, written over the old file.
FsFault DiskFileSystem::writeOverOld(Replacement& r) {
  const OpenResult made = disk_.openEntry(r.folder, r.name);
  if (made.fault != FsFault::none) return made.fault;
  std::string content(static_cast<std::size_t>(made.file.size), '\0');
  const IoResult got = disk_.readAt(made.handle, 0, content.data(), content.size());
  disk_.close(made.handle);
  if (got.fault != FsFault::none) return got.fault;
  if (got.count != content.size()) return FsFault::ioError;
  return lockWithin(r.old) ? writeOver(r.old, content) : FsFault::busy;
}

FsFault DiskFileSystem::renameWithin(const Replacement& r) {
  for (int waited = 0;; waited += renameStepMs) {
    const FsFault fault = disk_.rename(r.folder, r.name, r.target);
    if (fault != FsFault::heldOpen || waited >= lockWaitSeconds * 1000) return fault;
    disk_.pause(renameStepMs);
  }
}

// One write over the old content from its start, then the cut of what is left
// of a longer old content. A write the medium refuses part of puts back the
// old bytes it covered, which need no new disk space, and the old length.
FsFault DiskFileSystem::writeOver(FileHandle file, const std::string& content) {
  const SizeResult old = disk_.size(file);
  if (old.fault != FsFault::none) return old.fault;
  std::string covered(std::min(static_cast<std::size_t>(old.size), content.size()), '\0');
  const IoResult kept = disk_.readAt(file, 0, covered.data(), covered.size());
  if (kept.fault != FsFault::none) return kept.fault;
  covered.resize(kept.count);
  auto putBack = [&] {
    disk_.writeAt(file, 0, covered.data(), covered.size());
    disk_.cut(file, old.size);
  };
  const IoResult put = disk_.writeAt(file, 0, content.data(), content.size());
  if (put.count != content.size() || put.fault != FsFault::none) {
    if (put.count != 0) putBack();
    return put.fault != FsFault::none ? put.fault : FsFault::noSpace;
  }
  if (static_cast<std::int64_t>(content.size()) < old.size) {
    if (const FsFault cut = disk_.cut(file, static_cast<std::int64_t>(content.size())); cut != FsFault::none) {
      putBack();
      return cut;
    }
  }
  return FsFault::none;
}

bool DiskFileSystem::lockWithin(FileHandle file) {
  for (int waited = 0;; waited += lockStepMs) {
    if (disk_.tryLock(file)) return true;
    if (waited >= lockWaitSeconds * 1000) return false;
    disk_.pause(lockStepMs);
  }
}

bool DiskFileSystem::lockedHere(const FileIdentity& identity) const {
  return std::any_of(inPlace_.begin(), inPlace_.end(),
                     [&](const auto& held) { return held.second.identity == identity; });
}

// New files that killed runs of this user left in folder. A file goes only
// when it has exactly the shape of a new file's name, is a plain file of this
// run's user with no other name, its maker no longer runs, nobody holds its
// lock, and the name still names the file looked at. Nothing here can fail
// the run.
void DiskFileSystem::removeLeftovers(FolderHandle folder) {
  const std::uint64_t self = disk_.processId();
  for (const std::string& name : disk_.namesIn(folder, std::string(newFilePrefix))) {
    std::uint64_t maker = 0;
    if (!isNewFileName(name, maker) || maker == self || disk_.processRuns(maker)) continue;
    const std::optional<OpenedFile> seen = disk_.statusOf(folder, name);
    if (!seen || seen->kind != FileKind::regular || !seen->ownedByRunner || seen->links != 1) continue;
    const OpenResult opened = disk_.openEntry(folder, name);
    if (opened.fault != FsFault::none) continue;
    if (opened.file.identity == seen->identity && disk_.tryLock(opened.handle)) {
      const std::optional<OpenedFile> still = disk_.statusOf(folder, name);
      if (still && still->identity == seen->identity) disk_.remove(folder, name);
    }
    disk_.close(opened.handle);
  }
}

std::string DiskFileSystem::newFileName() {
  return std::string(newFilePrefix) + std::to_string(disk_.processId()) + '-' + std::to_string(++newFiles_) + '-' +
         std::to_string(disk_.uniqueNumber()) + std::string(newFileSuffix);
}

void DiskFileSystem::finishReplacement(FileHandle h, Replacement& r, bool removeNew) {
  if (h >= 0) disk_.close(h);
  if (removeNew && !r.name.empty()) disk_.remove(r.folder, r.name);
  letGoOfOld(r);
  disk_.closeFolder(r.folder);
}

void DiskFileSystem::letGoOfOld(Replacement& r) {
  if (r.old < 0) return;
  disk_.close(r.old);
  r.old = -1;
}

}  // namespace brisquen
