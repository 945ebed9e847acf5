/*
 * Makes one complete run on a dry-run file system with its screen text dropped, then explains the
 * outcome in plain words. Checker takes the failure codes, the configuration and the entry count
 * from that run, and opens the named files again to find out why a step fails. Findings gather as
 * folded lines in one report, in the order of the configuration's lines, with a summary of the
 * codes last.
 */
#include "driver/setupcheck.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>

#include "driver/mainsequence.h"
#include "output/console.h"
#include "prim/channels.h"
#include "prim/failurecodes.h"
#include "prim/runerror.h"

namespace brisquen {

namespace {

// The screen text of the run the check makes: kept, never shown.
class DropScreen : public ByteSink {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

// A text as a line may show it: printable ASCII as it is, every other byte
// as an escape, all in quotes; a long one cut short, with "..." after it.
std::string quoted(std::string_view bytes) {
  constexpr std::size_t longest = 56;
  std::string shown = "\"";
  for (const char c : bytes) {
    // The size includes the opening quote, so 56 shown characters fit and a further byte brings
    // the cut. A text of exactly 56 printable bytes is shown whole, as the loop ends before this
    // test. An escape is not split, so the last one may run a little over.
    if (shown.size() > longest) return shown + "\"...";
    const auto b = static_cast<unsigned char>(c);
    // Escaping the backslash keeps bytes and escapes apart: a name holding a backslash and the
    // letter r shows two backslashes, while a CR shows one.
    if (b == '\\' || b == '"') {
      shown += '\\';
      shown += c;
    } else if (b == '\r') {
      shown += "\\r";
    } else if (b == '\n') {
      shown += "\\n";
    } else if (b == '\t') {
      shown += "\\t";
    } else if (b >= 0x20 && b < 0x7f) {
      shown += c;
    } else {
      // Room for the backslash, the x, two hex digits and the closing NUL. The byte is unsigned,
      // so it cannot need more than two digits.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", b);
      shown += escape;
    }
  }
  return shown + "\"";
}

std::string codeText(int code) { return std::to_string(code) + " (" + std::string(failure::message(code)) + ")"; }

// What a sysop can do about a code, where the code says enough.
std::string hintFor(int code) {
  // Hints start in lower case and carry no full stop, because advise makes a sentence of them
  // while summarise puts them after a colon. A code without a hint gives an empty text, which both
  // callers test for.
  switch (code) {
    case failure::fileNotFound:
      return "no file of that name (or a link to a file that is not there): check its spelling (any letter case "
             "is found; blanks are part of the name)";
    case failure::pathNotFound:
      return "a folder on the way, or the drive, is not there: make it, or correct the path";
    case failure::pathFileAccessError:
      return "refused: the file may not be opened as asked (rights, a folder, a device, a link another user made in "
             "a shared sticky folder, or a bulletin that would replace a caller log or the configuration)";
    case failure::permissionDenied:
      return "held: another program has the file locked or open, or the medium is read-only";
    case failure::badFileName:
      return "a name no path may hold: one with * ? + , : ; < = > [ ] |, a double quote or a control byte (on "
             "Windows also "
             "a device name such as CON or PRN, or the \\\\?\\ prefix)";
    case failure::badFileNameOrNumber:
      return "a step used a file that an earlier failure left unopened: the first report says why";
    case failure::inputPastEnd:
      return "a file ended where a line was expected: the configuration has fewer than six lines ended by CR "
             "LF, or the log ends without a line end (a log with LF line ends reads as one line)";
    case failure::fileAlreadyOpen:
      return "two lines name the same file";
    case failure::illegalFunctionCall:
      return "a value out of range: a record field that cannot be cut at its mark (a date without \"-\", a time "
             "without \":\"), a board name too long for the title's 80 columns, a line longer than 32766 bytes, or "
             "a progress row beyond a terminal smaller than 80 x 25";
    case failure::overflow:
      return "a number beyond its range, such as a count of 1e40";
    case failure::typeMismatch:
      return "a count whose type mark does not fit it, such as 1.5%";
    case failure::diskFull:
      return "the disk is full";
    default:
      return {};
  }
}

// The first bytes of the file at path (up to limit, from offset on); false
// when it cannot be read.
bool readBytes(FileSystem& files, const TextValue& path, std::int64_t offset, std::size_t limit, std::string& bytes) {
  bytes.clear();
  const OpenResult opened = files.openForRead(std::string(path.bytes()));
  if (opened.fault != FsFault::none) return false;
  // The file is already open here, so a failed move must close it before giving up.
  if (offset > 0 && files.setPosition(opened.handle, offset) != FsFault::none) {
    files.close(opened.handle);
    return false;
  }
  bytes.resize(limit);
  std::size_t got = 0;
  // One read may deliver less than was asked, so the loop goes on until the limit, the end of the
  // file or a fault. A fault part way counts like the end: the bytes read so far are kept and the
  // result is still true.
  while (got < limit) {
    const IoResult read = files.read(opened.handle, bytes.data() + got, limit - got);
    if (read.fault != FsFault::none || read.count == 0) break;
    got += read.count;
  }
  bytes.resize(got);
  files.close(opened.handle);
  return true;
}

// Each CR or LF byte is counted under one kind only, and a CR LF pair counts once.
struct LineEnds {
  std::size_t crLf = 0;
  std::size_t lfAlone = 0;
  std::size_t crAlone = 0;
};

LineEnds lineEndsOf(std::string_view bytes) {
  LineEnds ends;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      // Looks one byte ahead and skips the LF of a pair, so that it is not counted again. "a CR LF
      // b CR c LF" gives one of each kind. A CR that is the last byte counts as alone, even if the
      // file goes on with an LF after the bytes read.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        ++ends.crLf;
        ++i;
      } else {
        ++ends.crAlone;
      }
    } else if (bytes[i] == '\n') {
      ++ends.lfAlone;
    }
  }
  return ends;
}

bool hasOuterBlank(std::string_view t) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // The empty test comes first, since front and back need at least one character.
  return !t.empty() && (blank(t.front()) || blank(t.back()));
}

// Opens path as the run opens it, on a channel table of its own; the failure
// code, 0 for none. The table has read the configuration and the log first,
// so a bulletin naming either is refused as in the run.
int openingCode(ChannelTable& channels, const TextValue& path, bool writing, int channel = 1, bool keepOpen = false) {
  // Stays 0 unless the open throws. Running out of memory is turned into the out of string space
  // code, so that the caller has one kind of result to handle.
  int code = 0;
  try {
    if (writing) {
      channels.openForWriting(path, channel);
    } else {
      channels.openForReading(path, channel);
    }
  } catch (const RunError& e) {
    code = e.code();
  } catch (const std::bad_alloc&) {
    code = failure::outOfStringSpace;
  }
  // With keepOpen the channel stays taken and the caller has to close it; this is how a second
  // bulletin naming the same file meets the first one still open.
  if (keepOpen) return code;
  try {
    channels.closeChannel(channel);
  } catch (...) {
  }
  return code;
}

// For channels that may not be open at all, as after a refused bulletin: a failure to close says
// nothing new, so it is dropped.
void closeQuietly(ChannelTable& channels, int channel) {
  try {
    channels.closeChannel(channel);
  } catch (...) {
  }
}

// How many entries the writer lists: from the newest down, listCount of them,
// never below slot 1.
int listedEntries(SingleNumber entryCount, SingleNumber listCount) {
  // With 12 entries and a count of 5 the limit is 8, and slots 12 down to 8 make 5. With 3 entries
  // the limit is -1, so the test against slot 1 ends the loop after 3. A count of 0 puts the limit
  // above the newest slot and lists none. The bound of 100000 ends the loop whatever the numbers
  // are.
  const SingleNumber limit = entryCount - (listCount - 1.0f);
  int listed = 0;
  for (SingleNumber s = entryCount; !(s < limit || s < 1) && listed < 100000; s = s - 1.0f) ++listed;
  return listed;
}

// Good for one check: the findings collect in report_, which check moves out at the end. The file
// system and the path are held by reference and must outlive the object.
class Checker {
 public:
  Checker(DryRunFileSystem& files, const TextValue& configPath) : files_(files), configPath_(configPath) {}

  SetupReport check() {
    // The run, as it would go, on files that take no writing.
    DropScreen screen;
    Console console(80, 25, nullptr, &screen);
    // No keyboard is passed, so even a run that ends in the fatal stop does not wait for a key.
    MainSequence run(console, files_, nullptr);
    run.run(configPath_);
    // This and config refer into the run object, which therefore has to live until the end of the
    // method.
    const std::vector<int>& codes = run.reported();
    const Configuration& config = run.configuration();

    say("Checking the board of " + quoted(configPath_.bytes()) + " (nothing is written).");
    ChannelTable channels(files_);
    const int configCode = openingCode(channels, configPath_, false);
    // Without a readable configuration there are no lines to examine, so only the reason and the
    // summary are given.
    if (configCode != 0) {
      say("The configuration file cannot be read: a run reports " + codeText(configCode) + ".");
      advise(hintFor(configCode));
    } else {
      checkConfiguration(config);
      checkLog(channels, run, config);
      // Both open at once, as in a run: one file named twice shows.
      checkBulletin(channels, 3, "plain bulletin", config, config.plainBulletinPath);
      checkBulletin(channels, 4, "colour bulletin", config, config.colourBulletinPath);
      // checkBulletin left channels 1 and 2 open; they are released only after both bulletins were
      // tried.
      closeQuietly(channels, 1);
      closeQuietly(channels, 2);
      checkCount(config, run.extraction().entryCount());
      checkSwitch(config.clearSwitch);
    }
    const int listed = listedEntries(run.extraction().entryCount(), config.listCount);
    summarise(codes, listed);
    report_.codes = codes;
    // Both conditions are needed: a run can report no failure and still list nobody, for instance
    // when the log's tail holds no whole record.
    report_.good = codes.empty() && listed >= 1;
    // report_ is a member, so without the move its lines and codes would be copied.
    return std::move(report_);
  }

 private:
  // One finding; a long one is folded at blanks outside quotes, its further
  // lines indented two more than its first.
  void say(const std::string& line) {
    constexpr std::size_t width = 79;
    const std::size_t indent = line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' ');
    std::string rest = line;
    std::string lead;
    // Each round puts out one line of at most 79 characters, its lead included, and goes on with
    // the rest. Every fold lies beyond position 0, so the rest gets shorter and the loop ends.
    while (rest.size() + lead.size() > width) {
      std::size_t fold = std::string::npos;
      bool inQuotes = false;
      for (std::size_t i = 0; i < rest.size() && i + lead.size() <= width; ++i) {
        if (rest[i] == '"' && (i == 0 || rest[i - 1] != '\\')) inQuotes = !inQuotes;
        // Keeps the last blank that still fits. Blanks within the indent do not count, or a line
        // holding nothing but blanks would be put out.
        if (rest[i] == ' ' && !inQuotes && i > indent) fold = i;
      }
      // With no blank to fold at, the rest goes out as one overlong line, so that a quoted path is
      // not broken in two.
      if (fold == std::string::npos) break;
      report_.lines.push_back(lead + rest.substr(0, fold));
      // The blank at the fold is dropped, since the line break takes its place.
      rest = rest.substr(fold + 1);
      lead = std::string(indent + 2, ' ');
    }
    report_.lines.push_back(lead + rest);
  }
  void advise(std::string hint) {
    // The test also protects hint[0] below.
    if (hint.empty()) return;
    if (hint[0] >= 'a' && hint[0] <= 'z') hint[0] = static_cast<char>(hint[0] - 32);
    say("  " + hint + ".");
  }

  void checkConfiguration(const Configuration& config) {
    std::string raw;
    // The result can be ignored, because a failed read leaves raw empty and the checks below then
    // work on no bytes. At most 65536 bytes are looked at, and the size shown is the size of what
    // was read.
    readBytes(files_, configPath_, 0, 64 * 1024, raw);
    say("Configuration: " + std::to_string(raw.size()) + " bytes read.");
    // Either byte-order mark of UTF-16 counts, and so does a NUL as second byte: without a mark, a
    // little-endian "A" is the bytes 41 00. The line ends are not counted then, as they would be
    // counted wrongly.
    if (raw.size() >= 2 &&
        (raw.compare(0, 2, "\xff\xfe") == 0 || raw.compare(0, 2, "\xfe\xff") == 0 || raw[1] == '\0')) {
      say("  The file is in UTF-16: save it as plain text (ANSI or UTF-8), lines ended by CR LF.");
    } else {
      checkLineEnds(raw);
    }
    const TextValue& name = config.boardName;
    say("Line 1, the board's name: " + quoted(name.bytes()) + ".");
    if (name.empty()) {
      say("  It is empty: the title starts with \"'s Last\". If a blank line was added on top, every line is "
          "read one line too low.");
    }
    if (!name.empty() && (name[0] == '#' || name[0] == ';')) {
      say("  It looks like a comment; a configuration has no comments: every line is read one line too low.");
    }
    // An empty title means that composing it failed. The length test, true from 61 bytes on, keeps
    // a short name from being blamed for a failure with another cause.
    if (config.bulletinTitle.empty() && name.size() + 20 > 80) {
      say("  It is too long for the title to fit in 80 columns: a run reports 5 and the title stays empty.");
    }
    // As the bulletins show it, after their three blanks.
    say("  The bulletins' title: " + quoted("   " + config.bulletinTitle.str()) + ".");
  }

  void checkLineEnds(const std::string& raw) {
    const LineEnds ends = lineEndsOf(raw);
    // Only for a file without a single CR LF; a mixed file gets the milder note below. The sed
    // command is offered here because it would add a second CR to lines that already have one.
    if (ends.lfAlone > 0 && ends.crLf == 0) {
      say("  Its lines end in LF alone: a run needs CR LF after each of the six lines (a run then reports 62).");
      say("  To mend a file whose lines all end in LF: sed -i 's/$/\\r/' FILE (or save it with Windows line ends).");
    } else if (ends.lfAlone > 0) {
      say("  Some of its lines end in LF alone, which ends no line: every line must end in CR LF.");
    }
    // A lone CR counts too, because the CR is what ends a line for a run. Six lines ended by LF
    // alone therefore give 0 here, and both this note and the one about LF appear.
    if (ends.crLf + ends.crAlone < 6) {
      say("  It holds " + std::to_string(ends.crLf + ends.crAlone) + " line ends (CR); a run reads six lines.");
    }
  }

  void checkLog(ChannelTable& channels, const MainSequence& run, const Configuration& config) {
    const TextValue& path = config.callerLogPath;
    say("Line 2, the caller log: " + quoted(path.bytes()) + ".");
    blanksNote(path);
    // Uses channel 1 and closes it again, which leaves the channel free for the plain bulletin.
    const int code = openingCode(channels, path, false);
    if (code != 0) {
      say("  It cannot be read: a run reports " + codeText(code) + ".");
      advise(hintFor(code));
      return;
    }
    const auto length = static_cast<std::int64_t>(run.reader().logLength());
    say("  Found: " + std::to_string(length) + " bytes; a run reads " +
        (length >= 30000 ? "its last " + std::to_string(logTailBytes) + " bytes" : std::string("all of it")) +
        " and skips the first line of what it reads (on a new board, the first record is listed once a line "
        "stands before it).");
    std::string tail;
    readBytes(files_, path, length >= 30000 ? length - (logTailBytes - 1) : 0, static_cast<std::size_t>(logTailBytes),
              tail);
    const LineEnds ends = lineEndsOf(tail);
    // Stricter than the test on the configuration: a single lone CR would already split the log,
    // so it would not be one long line.
    if (ends.lfAlone > 0 && ends.crLf == 0 && ends.crAlone == 0) {
      say("  Its lines end in LF alone: a run sees one long line and finds no record.");
    }
    // Taken from the run and not counted again from the bytes, so the number agrees with what the
    // bulletins would list from.
    const auto records = static_cast<long>(run.extraction().entryCount());
    if (records == 0) {
      say("  Its tail holds no whole record (a record runs from a line holding \"CALLER #\" to a line holding "
          "\"---\"): the bulletins list no caller.");
    } else {
      say("  Its tail holds " + std::to_string(records) + " whole record" + (records == 1 ? "" : "s") + ".");
    }
    if (run.reader().logEnded() == 1) {
      say("  It ends inside a record (a line holding \"CALLER #\" with no \"---\" line after it): that record is "
          "not listed.");
    }
  }

  void checkBulletin(ChannelTable& channels, int line, const std::string& what, const Configuration& config,
                     const TextValue& path) {
    say("Line " + std::to_string(line) + ", the " + what + ": " + quoted(path.bytes()) + ".");
    blanksNote(path);
    // Returns before opening, so the channel of this bulletin stays unused.
    if (path.empty()) {
      say("  It is empty: a run reports 52 (Bad file name or number) and writes no " + what + ".");
      return;
    }
    const int code = openingCode(channels, path, true, line - 2, true);
    // Asked only after the open succeeded, because a pipe passes that test and would otherwise be
    // said to be writable without the warning about its reader.
    if (code == 0 && files_.wasPipe(std::string(path.bytes()))) {
      say("  It is a pipe (FIFO): a run writes to it only while a program reads it; with no reader there, a run "
          "reports 67 (Too many files), and with one that never reads, a run waits for it.");
      return;
    }
    if (code == 0) {
      say("  May be written.");
      return;
    }
    say("  Would not be written: a run reports " + codeText(code) + ".");
    if (code == failure::fileAlreadyOpen) {
      say("  Lines 3 and 4 name the same file: give each bulletin a name of its own.");
    } else if (code == failure::pathFileAccessError && sameFile(path, configPath_)) {
      say("  It is the configuration file itself, which no bulletin ever replaces.");
    } else if (code == failure::pathFileAccessError && sameFile(path, config.callerLogPath)) {
      say("  It is the caller log of line 2, which no bulletin ever replaces: give the bulletin a name of its own.");
    } else if (code == failure::pathFileAccessError && holdsCallerLog(path)) {
      say("  It holds a caller log (\"CALLER #\" in its first 15001 bytes), which no bulletin ever replaces.");
    } else {
      advise(hintFor(code));
    }
  }

  // Whether two paths lead to one file.
  bool sameFile(const TextValue& a, const TextValue& b) {
    const OpenResult one = files_.openForRead(std::string(a.bytes()));
    if (one.fault != FsFault::none) return false;
    const OpenResult two = files_.openForRead(std::string(b.bytes()));
    // Compares the identity of the opened files and not the path texts, so two spellings or a link
    // to the same file also match. The first handle is closed in either case, the second only if
    // it was opened.
    const bool same = two.fault == FsFault::none && one.file.identity == two.file.identity;
    files_.close(one.handle);
    if (two.fault == FsFault::none) files_.close(two.handle);
    return same;
  }

  bool holdsCallerLog(const TextValue& path) {
    std::string head;
    // The mark must stand in capitals within the first logTailBytes bytes; one further on is not
    // found.
    return readBytes(files_, path, 0, static_cast<std::size_t>(logTailBytes), head) &&
           head.find("CALLER #") != std::string::npos;
  }

  void checkCount(const Configuration& config, SingleNumber entries) {
    const std::string_view text = config.countText.bytes();
    say("Line 5, the count: " + quoted(text) + ".");
    // Accepts digits and blanks with at least one digit, so " 12 " passes while "-5", "1e1" and a
    // line of blanks do not. The others are not refused: the note below gives the number the run
    // made of them.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return (c >= '0' && c <= '9') || c == ' ';
    }) && text.find_first_not_of(' ') != std::string_view::npos;
    const auto count = static_cast<long>(config.listCount);
    if (!digits) say("  It is not a plain number: a run takes it as " + std::to_string(count) + ".");
    // Tests the number itself and not its whole part, in step with listedEntries: a count of 0.5
    // lists nobody.
    if (config.listCount < 1) {
      say("  A run lists no caller: give a number from 1 on.");
    } else {
      say("  A run lists up to " + std::to_string(count) + (count == 1 ? " caller" : " callers") +
          "; the log's tail holds " + std::to_string(static_cast<long>(entries)) + ".");
    }
  }

  void checkSwitch(const TextValue& clearSwitch) {
    const std::string_view text = clearSwitch.bytes();
    say("Line 6, the clear switch: " + quoted(text) + ".");
    // The comparison is exact, so "yes" and "YES " both fail it. They are caught further down by
    // looking for YES in a copy put in capitals, and get a note of their own.
    if (text == "YES") {
      say("  Both bulletins begin with a line holding byte 3.");
      return;
    }
    std::string folded(text);
    for (char& c : folded) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (folded.find("YES") != std::string::npos) {
      say("  Only YES exactly, in capitals and nothing else, turns it on: no byte-3 line is written.");
    } else {
      say("  Not YES: no byte-3 line is written.");
    }
  }

  void blanksNote(const TextValue& path) {
    if (hasOuterBlank(path.bytes()))
      say("  It begins or ends in a blank: nothing is trimmed, the blank is part of the name.");
  }

  void summarise(const std::vector<int>& codes, int listed) {
    if (codes.empty() && listed >= 1) {
      say("All is well: a run writes both bulletins, lists " + std::to_string(listed) + " caller" +
          (listed == 1 ? "" : "s") + " and reports nothing.");
      return;
    }
    if (codes.empty()) {
      say("A run reports nothing, but lists no caller.");
      return;
    }
    // Each code once for each run of it: "53, then 52 26 times".
    std::string all;
    // Groups equal neighbours only, so the order of the failures stays visible: 53, 52, 52 becomes
    // "53, then 52 2 times", while 52, 53, 52 keeps three parts. The inner loop starts at i
    // itself, so each round moves on by at least one.
    for (std::size_t i = 0; i < codes.size();) {
      std::size_t same = i;
      while (same < codes.size() && codes[same] == codes[i]) ++same;
      all += (i == 0 ? " " : ", then ") + std::to_string(codes[i]);
      if (same - i > 1) all += " " + std::to_string(same - i) + " times";
      i = same;
    }
    say("A run on this board reports" + all + (listed == 0 ? ", and lists no caller:" : ":"));
    std::set<int> told;
    for (const int code : codes) {
      // insert reports whether the code was new, so each code is explained once, at the place of
      // its first failure.
      if (!told.insert(code).second) continue;
      const std::string hint = hintFor(code);
      say("  " + codeText(code) + (hint.empty() ? "" : ": " + hint) + ".");
    }
  }

  DryRunFileSystem& files_;
  const TextValue& configPath_;
  SetupReport report_;
};

}  // namespace

SetupReport checkSetup(DryRunFileSystem& files, const TextValue& configPath) {
  return Checker(files, configPath).check();
}

}  // namespace brisquen
