/*
 * Keeps a whole disk in memory, with hard links, sparse files, devices, locks and refusals that
 * can be set in advance. A table leads from each path to a shared file, and an open handle holds
 * that same file with a position of its own, so a file removed or replaced stays usable through
 * handles opened before. Looking up a target also opens its folder; later calls give that folder's
 * handle and a bare name, which are joined to find the path again. Failures come back as FsFault
 * values, empty results or -1.
 */
#include "support/memoryfilesystem.h"

#include <algorithm>
#include <cstring>

namespace brisquen {

namespace {

// A path's folder: everything before its last '/' ("" for a bare name).
std::string folderOf(const std::string& path) {
  // "/a" gives "" as well, as nothing stands before its slash.
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// What comes before a path's name, its last '/' included: a folder held open
// is kept so, and the path is always that and the name again.
std::string prefixOf(const std::string& path) {
  // "A/B.TXT" gives "A/", "/a" gives "/" and a bare name gives "".
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A path that ends in a slash has an empty name.
std::string nameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Up to n bytes of file from offset on, the hole reading as zeros.
std::size_t copyOut(const std::string& bytes, std::int64_t hole, std::int64_t offset, char* into, std::size_t n) {
  // With a hole of 4, bytes "ab", offset 2 and n 5, the loop puts two zeros, the copy adds "ab",
  // and 4 is returned.
  std::size_t done = 0;
  for (; done < n && offset < hole; ++done, ++offset) into[done] = '\0';
  // Returns when the buffer is full or the offset is at or past the end; past the end, the
  // subtraction below would wrap round.
  if (done == n || offset - hole >= static_cast<std::int64_t>(bytes.size())) return done;
  const auto from = static_cast<std::size_t>(offset - hole);
  const std::size_t count = std::min(n - done, bytes.size() - from);
  std::memcpy(into + done, bytes.data() + from, count);
  return done + count;
}

}  // namespace

// Adds the parents too: "A/B" puts in "A/B" and "A", and the empty path ends the loop.
void MemoryDisk::addFolder(const std::string& path) {
  for (std::string p = path; !p.empty(); p = folderOf(p)) folders_.insert(p);
}

// A path already in use gets a new file with a new inode; handles open on the old one keep the old
// bytes.
void MemoryDisk::addFile(const std::string& path, std::string bytes) {
  addFolder(folderOf(path));
  auto file = std::make_shared<File>();
  file->bytes = std::move(bytes);
  file->inode = nextInode_++;
  files_[path] = std::move(file);
}

// Open handles see the new bytes at once, since they share the file. A missing path is passed
// over.
void MemoryDisk::appendTo(const std::string& path, const std::string& bytes) {
  if (const auto it = files_.find(path); it != files_.end()) it->second->bytes += bytes;
}

// Only the tail takes memory; the hole is a mere length in front of it.
void MemoryDisk::addSparseFile(const std::string& path, std::int64_t hole, std::string tail) {
  addFile(path, std::move(tail));
  files_[path]->hole = hole;
}

// Its bytes can be read, but writes and cuts succeed without changing them.
void MemoryDisk::addDevice(const std::string& path, std::string bytes) {
  addFile(path, std::move(bytes));
  files_[path]->kind = FileKind::charDevice;
}

// Both paths lead to one file, so a change through either shows in both and describe counts two
// links.
void MemoryDisk::addLink(const std::string& path, const std::string& existing) {
  if (const auto it = files_.find(existing); it != files_.end()) {
    addFolder(folderOf(path));
    files_[path] = it->second;
  }
}

void MemoryDisk::giveToAnotherUser(const std::string& path) {
  if (const auto it = files_.find(path); it != files_.end()) it->second->ownedByRunner = false;
}

void MemoryDisk::setRights(const std::string& path, std::string rights) {
  if (const auto it = files_.find(path); it != files_.end()) it->second->rights = std::move(rights);
}

// Empty for a missing file as well as for one with empty rights.
std::string MemoryDisk::rightsOf(const std::string& path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? std::string() : it->second->rights;
}

// Stands for a lock held by someone else: tryLock fails until this is called again with false.
void MemoryDisk::lockElsewhere(const std::string& path, bool locked) {
  if (const auto it = files_.find(path); it != files_.end()) it->second->lockedElsewhere = locked;
}

// The handle counts in openHandles until it is closed, and with renamesBlocked_ set it keeps the
// file from being replaced.
FileHandle MemoryDisk::holdOpen(const std::string& path) {
  const auto it = files_.find(path);
  return it == files_.end() ? -1 : openHandle(it->second, false);
}

bool MemoryDisk::hasFile(const std::string& path) const { return files_.count(path) != 0; }

// A sparse file gives its tail without the hole. A missing file and an empty one look alike;
// hasFile tells them apart.
std::string MemoryDisk::contents(const std::string& path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? std::string() : it->second->bytes;
}

std::vector<std::string> MemoryDisk::files() const {
  std::vector<std::string> paths;
  for (const auto& [path, file] : files_) paths.push_back(path);
  return paths;
}

// Counts folders held open as well as files; the emptied slots of closed files are left out.
std::size_t MemoryDisk::openHandles() const {
  return openFolders_.size() + static_cast<std::size_t>(std::count_if(handles_.begin(), handles_.end(),
                                                                      [](const auto& h) { return h != nullptr; }));
}

// The empty path, the folder of a bare name, is always there.
bool MemoryDisk::folderExists(const std::string& path) const { return path.empty() || folders_.count(path) != 0; }

// Null for a negative number, one never given out or one already closed; callers must test for it.
MemoryDisk::Open* MemoryDisk::handle(FileHandle h) {
  if (h < 0 || static_cast<std::size_t>(h) >= handles_.size()) return nullptr;
  return handles_[static_cast<std::size_t>(h)].get();
}

const std::string* MemoryDisk::folderPath(FolderHandle folder) const {
  const auto it = openFolders_.find(folder);
  return it == openFolders_.end() ? nullptr : &it->second;
}

// The stored path is empty or ends in its slash, so the name is added with nothing between.
std::string MemoryDisk::inFolder(FolderHandle folder, const std::string& name) const {
  const std::string* path = folderPath(folder);
  if (path == nullptr) return {};
  return *path + name;
}

// The links are counted afresh from the table, so a file removed but still open has 0.
OpenedFile MemoryDisk::describe(const std::shared_ptr<File>& file) const {
  OpenedFile opened;
  opened.identity = {1, file->inode, {}};
  opened.kind = file->kind;
  opened.size = file->size();
  opened.links = static_cast<std::uint32_t>(
      std::count_if(files_.begin(), files_.end(), [&](const auto& entry) { return entry.second == file; }));
  opened.ownedByRunner = file->ownedByRunner;
  return opened;
}

// A handle is its place in the list. Slots are not reused, so an old number cannot come to mean
// another file.
FileHandle MemoryDisk::openHandle(const std::shared_ptr<File>& file, bool writable) {
  handles_.push_back(std::make_unique<Open>(Open{file, 0, writable}));
  return static_cast<FileHandle>(handles_.size() - 1);
}

OpenResult MemoryDisk::openFile(const std::string& path) {
  if (namesADrive(path)) return {-1, FsFault::noDrive, {}};
  if (folders_.count(path) != 0) return {-1, FsFault::isFolder, {}};
  const auto it = files_.find(path);
  // Tells a missing file in a known folder from a missing folder.
  if (it == files_.end()) return {-1, folderExists(folderOf(path)) ? FsFault::noEntry : FsFault::noFolder, {}};
  return {openHandle(it->second, false), FsFault::none, describe(it->second)};
}

// The handle is writable, so read refuses it and its bytes have to be fetched with readAt.
Target MemoryDisk::openTarget(const std::string& path) { return findTarget(path, true); }

Target MemoryDisk::lookAtTarget(const std::string& path) { return findTarget(path, false); }

// A missing file is no fault: the folder is opened all the same, so that the file can be created
// in it. The caller has the folder to close, and the file as well if there is true.
Target MemoryDisk::findTarget(const std::string& path, bool writable) {
  Target target;
  if (namesADrive(path)) {
    target.fault = FsFault::noDrive;
    return target;
  }
  if (folders_.count(path) != 0) {
    target.fault = FsFault::isFolder;
    return target;
  }
  if (!folderExists(folderOf(path))) {
    target.fault = FsFault::noFolder;
    return target;
  }
  target.folder = nextFolder_++;
  openFolders_[target.folder] = prefixOf(path);
  target.name = nameOf(path);
  // Looked up by the folder and the name, as every later call does.
  if (const auto it = files_.find(inFolder(target.folder, target.name)); it != files_.end()) {
    target.file = openHandle(it->second, writable);
    target.status = describe(it->second);
    target.there = true;
  } else {
    // With no inode to go by, the path itself tells one missing file from another.
    target.status.identity = {1, 0, path};
  }
  return target;
}

// From here on, calls given this folder's handle fail, as its path is gone.
void MemoryDisk::closeFolder(FolderHandle folder) { openFolders_.erase(folder); }

std::vector<std::string> MemoryDisk::namesIn(FolderHandle folder, const std::string& prefix) {
  std::vector<std::string> names;
  const std::string* path = folderPath(folder);
  if (path == nullptr) return names;
  for (const auto& [file, _] : files_) {
    // The whole prefix is compared, so "A/B/X" is not listed for the folder "A/".
    if (prefixOf(file) == *path && nameOf(file).starts_with(prefix)) names.push_back(nameOf(file));
  }
  return names;
}

std::optional<OpenedFile> MemoryDisk::statusOf(FolderHandle folder, const std::string& name) {
  if (folderPath(folder) == nullptr) return std::nullopt;
  const auto it = files_.find(inFolder(folder, name));
  if (it == files_.end()) return std::nullopt;
  return describe(it->second);
}

OpenResult MemoryDisk::openEntry(FolderHandle folder, const std::string& name) {
  if (folderPath(folder) == nullptr) return {-1, FsFault::other, {}};
  const auto it = files_.find(inFolder(folder, name));
  if (it == files_.end()) return {-1, FsFault::noEntry, {}};
  return {openHandle(it->second, false), FsFault::none, describe(it->second)};
}

// Never opens over a file already there: a name in use is refused and its file left alone.
NewFile MemoryDisk::createFile(FolderHandle folder, const std::string& name) {
  const std::string* path = folderPath(folder);
  if (path == nullptr) return {-1, FsFault::other, true};
  // The refusals go by folder without the slash, so folderOf turns "OUT/" into "OUT".
  if (const auto refused = newFileRefusals_.find(folderOf(*path)); refused != newFileRefusals_.end()) {
    return {-1, refused->second, true};
  }
  const std::string made = inFolder(folder, name);
  if (files_.count(made) != 0) return {-1, FsFault::other, true};
  auto file = std::make_shared<File>();
  file->inode = nextInode_++;
  files_[made] = file;
  return {openHandle(file, true), FsFault::none, true};
}

// Gives the refusal createFile would meet for this folder, without making a file; a name already
// in use is not foreseen.
FsFault MemoryDisk::mayCreateIn(FolderHandle folder) {
  const std::string* path = folderPath(folder);
  if (path == nullptr) return FsFault::other;
  const auto refused = newFileRefusals_.find(folderOf(*path));
  return refused == newFileRefusals_.end() ? FsFault::none : refused->second;
}

// createFile enters the name at once, so there is no nameless file to name later.
FsFault MemoryDisk::giveName(FileHandle, FolderHandle, const std::string&) { return FsFault::other; }

FsFault MemoryDisk::rename(FolderHandle folder, const std::string& from, const std::string& to) {
  if (folderPath(folder) == nullptr) return FsFault::other;
  const std::string source = inFolder(folder, from), target = inFolder(folder, to);
  // Looked up by the full new path, before anything is changed.
  if (const auto refused = renameRefusals_.find(target); refused != renameRefusals_.end()) return refused->second;
  const auto it = files_.find(source);
  if (it == files_.end()) return FsFault::noEntry;
  // Any open handle on the file to be replaced counts, the caller's own included, so that must be
  // closed first.
  if (const auto old = files_.find(target); renamesBlocked_ && old != files_.end()) {
    const bool held = std::any_of(handles_.begin(), handles_.end(),
                                  [&](const auto& h) { return h != nullptr && h->file == old->second; });
    if (held) return FsFault::heldOpen;
  }
  // The file is held here before its entry is erased, which also lets a rename to the same name
  // leave it in place.
  auto file = it->second;
  files_.erase(it);
  files_[target] = std::move(file);
  return FsFault::none;
}

// Takes away one name only; other links and open handles keep the file.
FsFault MemoryDisk::remove(FolderHandle folder, const std::string& name) {
  if (folderPath(folder) == nullptr) return FsFault::other;
  return files_.erase(inFolder(folder, name)) != 0 ? FsFault::none : FsFault::noEntry;
}

FsFault MemoryDisk::copyRights(FileHandle from, FileHandle to) {
  Open* source = handle(from);
  Open* made = handle(to);
  if (source == nullptr || made == nullptr) return FsFault::other;
  if (rightsRefusal_ != FsFault::none) return rightsRefusal_;
  made->file->rights = source->file->rights;
  return FsFault::none;
}

// The lock belongs to the handle: asking again through the same one succeeds, while a second
// handle on the same file is refused until the first is closed.
bool MemoryDisk::tryLock(FileHandle h) {
  Open* open = handle(h);
  if (open == nullptr) return false;
  File& file = *open->file;
  if (file.lockedElsewhere || (file.lockedBy >= 0 && file.lockedBy != h)) return false;
  file.lockedBy = h;
  return true;
}

// At the end of the file this gives a count of 0 and no fault.
IoResult MemoryDisk::read(FileHandle h, char* into, std::size_t n) {
  Open* open = handle(h);
  if (open == nullptr || open->writable) return {0, FsFault::other};
  const std::size_t count = copyOut(open->file->bytes, open->file->hole, open->position, into, n);
  open->position += static_cast<std::int64_t>(count);
  return {count, FsFault::none};
}

// Leaves the handle's position alone and, unlike read, accepts a writable handle.
IoResult MemoryDisk::readAt(FileHandle h, std::int64_t offset, char* into, std::size_t n) {
  Open* open = handle(h);
  if (open == nullptr || offset < 0) return {0, FsFault::other};
  return {copyOut(open->file->bytes, open->file->hole, offset, into, n), FsFault::none};
}

IoResult MemoryDisk::writeAt(FileHandle h, std::int64_t offset, const char* from, std::size_t n) {
  Open* open = handle(h);
  if (open == nullptr || !open->writable || offset < 0) return {0, FsFault::other};
  File& file = *open->file;
  if (file.kind == FileKind::charDevice) return {n, FsFault::none};
  file.hole = 0;  // written, a sparse file keeps its tail alone
  const auto at = static_cast<std::size_t>(offset);
  // Only ever grows the file: 2 bytes written at 5 into "abc" make it 7 long with zeros at 3 and
  // 4, while a shorter text leaves the old end standing until cut.
  if (file.bytes.size() < at + n) file.bytes.resize(at + n, '\0');
  // memcpy must not be given a null pointer, even for no bytes.
  if (n != 0) std::memcpy(file.bytes.data() + at, from, n);
  return {n, FsFault::none};
}

IoResult MemoryDisk::write(FileHandle h, const char* from, std::size_t n) {
  Open* open = handle(h);
  if (open == nullptr) return {0, FsFault::other};
  const IoResult put = writeAt(h, open->position, from, n);
  // A refused write has a count of 0, so the position stays.
  open->position += static_cast<std::int64_t>(put.count);
  return put;
}

FsFault MemoryDisk::cut(FileHandle h, std::int64_t length) {
  Open* open = handle(h);
  if (open == nullptr || !open->writable || length < 0) return FsFault::other;
  File& file = *open->file;
  if (file.kind == FileKind::charDevice) return FsFault::none;
  // With a hole of 4 and a tail of 2, a cut to 3 leaves only a hole of 3, a cut to 5 keeps one
  // byte of the tail, and a cut to 8 lengthens the tail with zeros.
  if (length < file.hole) {
    file.hole = length;
    file.bytes.clear();
  } else {
    file.bytes.resize(static_cast<std::size_t>(length - file.hole), '\0');
  }
  return FsFault::none;
}

SizeResult MemoryDisk::size(FileHandle h) {
  Open* open = handle(h);
  if (open == nullptr) return {0, FsFault::other};
  return {open->file->size(), FsFault::none};
}

// A position past the end is accepted: reads there give nothing, and a write fills the gap with
// zeros.
FsFault MemoryDisk::setPosition(FileHandle h, std::int64_t offset) {
  Open* open = handle(h);
  if (open == nullptr || offset < 0) return FsFault::other;
  open->position = offset;
  return FsFault::none;
}

FsFault MemoryDisk::close(FileHandle h) {
  Open* open = handle(h);
  if (open == nullptr) return FsFault::other;
  // Only the handle that holds the lock gives it up.
  if (open->file->lockedBy == h) open->file->lockedBy = -1;
  // The slot is emptied, not erased, so the other handles keep their numbers; closing twice is a
  // fault.
  handles_[static_cast<std::size_t>(h)].reset();
  return FsFault::none;
}

// No time really passes. The hook gets the total so far, so pauses of 10 and 20 hand it 10 and
// then 30, and it can change the disk in the middle of a wait.
void MemoryDisk::pause(int milliseconds) {
  pausedMs_ += milliseconds;
  if (onPause_) onPause_(pausedMs_);
}

}  // namespace brisquen
