// Micro-benchmarks of the two halves of a run, in memory: the scan and entry
// extraction of a 15001-byte tail, and the writing of both bulletins.
#include <benchmark/benchmark.h>

#include <string>

#include "driver/mainsequence.h"
#include "support/memoryfilesystem.h"

namespace {

// Discards its input, so the benchmarks that hand it to a Console pay for no real output.
class DropSink : public brisquen::ByteSink {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

// Appends whole records until at least 15001 bytes exist, then keeps exactly the last 15001. The
// cut can fall inside a record, which gives skipPartialLine a partial line to drop.
std::string tail15001() {
  std::string log;
  for (int n = 1; log.size() < 15001; ++n) {
    const std::string name = "CALLER NUMBER " + std::to_string(n);
    // The same name opens the connect and the logoff line, so their first four characters agree ("
    // CA") and analyseRecord builds an entry from the record.
    log += "**************** CALLER #" + std::to_string(n) + " ****************\r\n  " + name +
           " called on 12-23-26 at 10:00 at 9600 baud.\r\n  Read 3 messages in area 1 (Local)\r\n  " + name +
           " off at 11:00\r\n--------------------------------------------\r\n";
  }
  return log.substr(log.size() - 15001);
}

void scanAndExtract(benchmark::State& state) {
  const std::string tail = tail15001();
  for (auto _ : state) {
    // Built anew in each pass, because the reader's end flag and the entry list would otherwise
    // carry over into the next one.
    brisquen::MemoryFileSystem fs;
    fs.addFile("LOG", tail);
    brisquen::ChannelTable channels(fs);
    DropSink sink;
    brisquen::Console console(80, 25, nullptr, &sink);
    brisquen::FailureTrap trap(console);
    const brisquen::TextValue blanks18(std::string(18, ' '));
    brisquen::EntryExtraction entries(trap, console);
    // Called from within scanLog for each complete record. It holds entries by reference, so
    // entries must outlive the reader.
    brisquen::CallerLogReader reader(trap, channels, console, [&](const brisquen::RecordBuffer& record) {
      entries.analyseRecord(record, blanks18);
    });
    // The order of these three calls matters. At 15001 bytes the log is below the 30000 limit, so
    // openLogTail does not seek and reading starts at the first byte.
    reader.openLogTail("LOG");
    reader.skipPartialLine();
    reader.scanLog();
    channels.closeChannel(1);
    benchmark::DoNotOptimize(entries.entryCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 15001);
}
BENCHMARK(scanAndExtract);

void wholeRunInMemory(benchmark::State& state) {
  const std::string tail = tail15001();
  for (auto _ : state) {
    brisquen::MemoryFileSystem fs;
    fs.addFile("LOG", tail);
    fs.addFile("BOARD.CFG", "Bench\r\nLOG\r\nPLAIN\r\nCOLOUR\r\n15\r\nYES\r\n");
    DropSink sink;
    brisquen::Console console(80, 25, nullptr, &sink);
    brisquen::MainSequence run(console, fs, nullptr);
    run.run("BOARD.CFG");
    benchmark::DoNotOptimize(fs.contents("PLAIN").size());
  }
}
BENCHMARK(wholeRunInMemory);

void writeBulletins(benchmark::State& state) {
  // The entries of a scanned tail, then only the writer, on fresh files each time.
  brisquen::MemoryFileSystem fs;
  fs.addFile("LOG", tail15001());
  fs.addFile("BOARD.CFG", "Bench\r\nLOG\r\nPLAIN\r\nCOLOUR\r\n15\r\nYES\r\n");
  DropSink sink;
  brisquen::Console console(80, 25, nullptr, &sink);
  brisquen::MainSequence run(console, fs, nullptr);
  run.run("BOARD.CFG");
  for (auto _ : state) {
    brisquen::MemoryFileSystem out;
    brisquen::ChannelTable channels(out);
    brisquen::FailureTrap trap(console);
    brisquen::BulletinWriter writer(trap, channels, console, run.texts());
    // The settings below refer to texts inside this configuration, so run must stay alive while
    // they are used.
    const brisquen::Configuration& c = run.configuration();
    const brisquen::BulletinSettings settings{c.plainBulletinPath, c.colourBulletinPath, c.clearSwitch, c.bulletinTitle,
                                              c.listCount};
    writer.writeBulletins(settings, run.extraction().entries(), run.extraction().entryCount(), 0);
    benchmark::DoNotOptimize(out.contents("PLAIN").size());
  }
}
BENCHMARK(writeBulletins);

}  // namespace

BENCHMARK_MAIN();
