// The operating system as the program's main sees it: the process, its
// standard streams and arguments, the terminal, the keyboard and the files.
// One implementation per system, posix/ and windows/, chosen by the build;
// nothing outside src/platform/ includes an operating-system header.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/bytewriter.h"
#include "output/screenoutput.h"
#include "output/streamsink.h"
#include "output/terminal.h"
#include "prim/disk.h"
#include "prim/filesystem.h"
#include "prim/keyboard.h"

namespace brisquen::platform {

/// Once, before anything is opened: a standard stream that starts closed gets
/// the null device (else its number would go to the next file opened and
/// screen text into a bulletin); a broken pipe or a full disk comes back as a
/// failed call, not a signal; the standard streams carry bytes unchanged.
void prepareProcess();

/// The words after the program's name, as bytes: UTF-8 where the system keeps
/// them in another form.
std::vector<std::string> arguments(int argc, char** argv);

std::unique_ptr<ByteWriter> standardOutput();
std::unique_ptr<ByteWriter> standardError();
/// How the screen text sent as a stream to the standard output (1) or the
/// standard error (2) must show the bytes a terminal acts on: as they are to a
/// file or a pipe, as glyphs in the terminal's encoding to a terminal.
ControlBytes streamShows(int stream);

/// The terminal, as ScreenOutput takes it (output/screenoutput.h). A terminal
/// that cannot draw (TERM=dumb) is no terminal: no device, not on the
/// standard output.
TerminalAccess openTerminal();

/// The system's files: the program's own rules (prim/diskfilesystem.h) over
/// the system's Disk.
std::unique_ptr<FileSystem> fileSystem();
/// The system's Disk alone, for a file system of other rules (the setup check's).
std::unique_ptr<Disk> disk();
/// How lines of text the program prints end on this system: LF, or CR LF.
std::string_view lineEnd();
std::unique_ptr<Keyboard> keyboard();

}  // namespace brisquen::platform
