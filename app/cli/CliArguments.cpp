// CLI11 parses; what CLI11 cannot say (a value's meaning, counts that depend on other
// arguments, defaults made from other arguments) is checked here after it, with messages in
// the same shape.
#include "CliArguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "EncodeTape.h"

namespace cli {
namespace {

// StartsCli and ParseCliArguments both test the first word against this list, and a word that
// isn't in it is refused before CLI11 sees it. A new command needs an entry here, an Add function,
// and a branch at the end of ParseCliArguments, where whatever is left over is taken for convert.
constexpr std::array<const char*, 6> kSubcommands = {"decode",  "encode", "info",
                                                     "convert", "record", "play"};
// Written out by hand, as are the command names in PlainMessage and BriefHelp; all of them have to
// follow kSubcommands.
constexpr const char* kCommandList = "decode, encode, info, convert, record and play";

// Shared by decode, encode, info and convert as it stands. record and play append a line, because
// Ctrl-C means something else there.
constexpr const char* kExitFooter = R"(
Existing files are never replaced without --force.
Exit status:
  0  done, and every block is good
  3  done, but some block is bad, repaired or truncated, or some signal was left unread
  1  failed (one line on standard error names the file and the cause)
  2  usage error (unknown option, missing argument, bad value)
  129, 130, 143  interrupted by SIGHUP, SIGINT, SIGTERM: no file was replaced
)";

// Below this no decoder reads a recording back.
constexpr std::int64_t kLowestUsefulRate = 8000;
// The rates the decoder reads, and so the rates a sound device is asked for.
constexpr std::int64_t kHighestDeviceRate = 384000;
// The level a tape is played at, in dB below full scale.
constexpr double kLowestLevelDb = -60.0;
// Both ends are allowed. The message in FinishPlay and the help in AddPlay spell the bounds out as
// digits and must change with them.
constexpr double kHighestLevelDb = 0.0;

// The cast matters: isalpha is undefined for a negative value, which a plain char can have for a
// byte above 127.
bool HasLettersOnly(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
  });
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Edits (insert, delete, replace) from a to b.
std::size_t Distance(const std::string& a, const std::string& b) {
  // One row stands for the whole table: after round i, row[j] is the distance from the first i
  // characters of a to the first j of b. The starting row is for an empty a, where j inserts are
  // needed.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous round's row[j - 1], which the inner loop overwrites before it is needed.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The three candidates are deleting a's character, inserting b's, and replacing or keeping
      // it. Swapped letters cost two edits: "plya" to "play" is 2.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Line breaks become blanks, so the error stays on one line even when an argument contains one. It
// doesn't return, which lets ParsePolarity end in a call to it without a value.
[[noreturn]] void Usage(const std::string& command, const std::string& what) {
  std::string line = what;
  std::replace(line.begin(), line.end(), '\n', ' ');
  const std::string prefix = command.empty() ? "tallowin" : "tallowin " + command;
  throw UsageError(prefix + ": " + line + " (see '" + prefix + " --help')");
}

// Replaces the last extension only, or adds one where there is none: "side.a.flac" with ".m5"
// becomes "side.a.m5" in the same folder.
std::string WithExtension(const std::string& path, const char* extension) {
  return std::filesystem::path(path).replace_extension(extension).string();
}

// The user counts channels from 1 and the result counts from 0, so "3" gives 2, and "left" and "1"
// both give 0. Whether the recording has that many channels can't be told here, since nothing has
// been opened.
ChannelChoice ParseChannel(const std::string& text) {
  using Kind = ChannelChoice::Kind;
  if (text == "auto") return {Kind::Auto, 0};
  if (text == "mix") return {Kind::Mix, 0};
  if (text == "diff") return {Kind::Difference, 0};
  if (text == "left") return {Kind::Single, 0};
  if (text == "right") return {Kind::Single, 1};
  int number = 0;
  // from_chars takes no leading blank or plus sign and stops at the first character that doesn't
  // fit, so the test on end refuses "2x". A number too large for int sets error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 1) {
    Usage("decode", "--channel: '" + text +
                        "' is none of auto, mix, diff, left, right or a channel number from 1");
  }
  return {Kind::Single, number - 1};
}

PolarityChoice ParsePolarity(const std::string& text) {
  if (text == "auto") return PolarityChoice::Auto;
  if (text == "normal") return PolarityChoice::Normal;
  if (text == "inverted") return PolarityChoice::Inverted;
  Usage("decode", "--polarity: '" + text + "' is none of auto, normal or inverted");
}

// Options given once for every take, or once per take.
void CheckPerTake(const char* option, std::size_t given, std::size_t takes) {
  // None given passes too and means the default. For 3 recordings 0, 1 or 3 values pass and 2 are
  // refused.
  if (given > 1 && given != takes) {
    Usage("decode", std::string(option) + ": given " + std::to_string(given) + " times for " +
                        std::to_string(takes) +
                        " recordings; give it once for all or once per recording");
  }
}

// The recording's name decides which rates are possible, so it must be final before this is
// called.
std::int32_t ParseRate(const std::string& text, const std::string& recording, bool force) {
  std::int64_t rate = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
  // A number too large for 64 bits still counts as whole, because from_chars moves end past all
  // its digits. It is then reported as out of range and not as something that isn't a number.
  const bool whole = !text.empty() && end == text.data() + text.size() &&
                     (error == std::errc() || error == std::errc::result_out_of_range);
  if (!whole) Usage("encode", "--rate: '" + text + "' is not a whole number of samples per second");
  const convert::RecordingKind kind = convert::RecordingKindForPath(recording);
  const convert::RateRange range = convert::RatesFor(kind);
  // Comes before the range check and covers only rates the file could hold. For a WAVE, 4000 stops
  // here without --force and is accepted with it, while -5 goes on to the range error.
  if (error == std::errc() && rate >= range.lowest && rate < kLowestUsefulRate && !force) {
    Usage("encode", "--rate: " + text + " is below " + std::to_string(kLowestUsefulRate) +
                        ", which no decoder reads back; give --force to write it all the same");
  }
  // error is tested first because rate is still 0 after an overflow, and 0 can lie within the
  // range.
  if (error != std::errc() || rate < range.lowest || rate > range.highest) {
    Usage("encode", "--rate: " + text + " is outside " + std::to_string(range.lowest) + " to " +
                        std::to_string(range.highest) + ", the rates " +
                        (kind == convert::RecordingKind::Flac ? "FLAC" : "a WAVE file") +
                        " can hold");
  }
  return static_cast<std::int32_t>(rate);
}

// A number of seconds, more than none.
double ParseSeconds(const std::string& command, const char* option, const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Written as !(value > 0) so that "nan", which from_chars reads, is refused: every comparison
  // with it is false. "inf" is above 0 and needs the test of its own.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value > 0) ||
      !std::isfinite(value)) {
    Usage(command, std::string(option) + ": '" + text + "' is not a number of seconds above 0");
  }
  return value;
}

// Unlike ParseRate this has a fixed range, both ends included, and no way to force a rate outside
// it.
std::int32_t ParseDeviceRate(const std::string& command, const std::string& text) {
  std::int64_t rate = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      rate < kLowestUsefulRate || rate > kHighestDeviceRate) {
    Usage(command, "--rate: '" + text + "' is not a whole number of samples per second from " +
                       std::to_string(kLowestUsefulRate) + " to " +
                       std::to_string(kHighestDeviceRate));
  }
  return static_cast<std::int32_t>(rate);
}

// The options every command on a sound device has.
struct RawDevice {
  // The name starts as a real value, while an empty rate or channels means that the option wasn't
  // given.
  std::string name = "default";
  std::string rate;
  std::string channels;
};

// Sets rate and channels only when they were given; otherwise the DeviceChoice keeps the values it
// was built with.
DeviceChoice FinishDevice(const std::string& command, const RawDevice& raw) {
  DeviceChoice device;
  device.name = raw.name;
  // Reached only by an empty name on the command line, since RawDevice starts with "default".
  if (device.name.empty()) Usage(command, "--device: a device needs a name");
  if (!raw.rate.empty()) device.rate = ParseDeviceRate(command, raw.rate);
  if (!raw.channels.empty()) {
    // Compared as text, so "01" and "+1" are refused as well.
    if (raw.channels != "1" && raw.channels != "2") {
      Usage(command, "--channels: '" + raw.channels + "' is neither 1 (mono) nor 2 (stereo)");
    }
    device.channels = raw.channels == "1" ? 1 : 2;
  }
  return device;
}

// What CLI11 writes into while it parses. The Add functions bind its fields by reference, so the
// object has to stay in place until parsing is done. Numbers and choices are held as text, so that
// the Finish functions can check them and word the errors themselves.
struct Raw {
  DecodeArguments decode;
  std::vector<std::string> channels;
  std::vector<std::string> polarities;
  EncodeArguments encode;
  // Defaults kept as text go through the same checks as a value the user typed.
  std::string rate = "44100";
  bool noFixChecksum = false;
  InfoArguments info;
  ConvertArguments convert;
  RecordArguments record;
  RawDevice recordDevice;
  std::string seconds;
  std::string silence;
  std::string jobs;
  PlayArguments play;
  RawDevice playDevice;
  std::string from = "1";
  std::string level = "0";
  // Separate from noFixChecksum, since encode and play each have a flag of that name and each
  // binds its own field.
  bool playNoFixChecksum = false;
};

// Binds plain values straight into raw.decode. Channels, polarities and jobs go into raw as text
// and reach the result through FinishDecode.
void AddDecode(CLI::App& app, Raw& raw) {
  CLI::App* c = app.add_subcommand(
      "decode",
      "Reads recordings of a Sord M5 tape into a tape image. Several recordings are takes of one "
      "tape: each is decoded, and the takes are merged block by block.");
  DecodeArguments& d = raw.decode;
  c->add_option("RECORDING", d.recordings,
                "WAV, AIFF, FLAC, Ogg, RF64, W64 ...; - reads standard input")
      ->required();
  c->add_option("-o,--output", d.tape,
                "the tape to write: .cas makes a MAME cassette image, .m5 an .m5; - writes "
                "standard output (default: the first recording's name with .m5)")
      ->type_name("TAPE");
  c->add_option("--report", d.report, "write the report as JSON (- for standard output)")
      ->type_name("FILE");
  // Without allow_extra_args(false) an option bound to a vector would go on taking the words after
  // its value. In "--labels a.txt b.wav" the recording b.wav would become a second label file.
  // --channel and --polarity need it for the same reason.
  c->add_option("--labels", d.labels,
                "write an Audacity label track of the blocks: one file, one per recording, or a "
                "folder; - writes standard output")
      ->type_name("FILE|DIR")
      ->allow_extra_args(false);
  c->add_option("--picture", d.picture,
                "draw the recording's level with its blocks coloured by status and what was left "
                "unread, as .png or .svg (one recording only)")
      ->type_name("FILE");
  c->add_option("--channel", raw.channels,
                "auto, mix, diff (left minus right), left, right, or N counting from 1; once for "
                "all recordings or once per recording")
      ->type_name("CHANNEL")
      ->allow_extra_args(false);
  c->add_option("--polarity", raw.polarities,
                "auto, normal (as Tallowin writes: each cycle begins low) or inverted; once for "
                "all recordings or once per recording")
      ->type_name("POLARITY")
      ->allow_extra_args(false);
  c->add_option("--split", d.split,
                "also write each program of the tape (a header block and the blocks up to the "
                "next) as an image of its own into this folder, named after the program")
      ->type_name("DIR");
  c->add_flag("--each", d.each,
              "a shelf: decode each recording to its own tape (named after it, with .m5), not "
              "as takes of one; one table of them at the end, and --report as one document");
  // Text, so that FinishDecode can tell a -j that was not given from one that was, and refuse it
  // without --each.
  c->add_option("-j,--jobs", raw.jobs,
                "with --each, how many recordings are decoded at once (default: the processors)")
      ->type_name("N");
  c->add_flag("--drop-bad", d.dropBad, "leave blocks that are not good out of the tape");
  c->add_flag("-q,--quiet", d.quiet, "no block lines, no summary, no progress");
  c->add_flag("-f,--force", d.force,
              "replace existing files (the tape, the report, the labels, the picture); write "
              "the tape or the picture to a terminal");
  c->footer(kExitFooter);
}

// The rate waits in raw as text because its range depends on the recording's name, which may not
// be known until FinishEncode has made it.
void AddEncode(CLI::App& app, Raw& raw) {
  CLI::App* c = app.add_subcommand(
      "encode", "Synthesises a tape image (.m5 or .cas) into a recording to play into a machine.");
  c->add_option("TAPE", raw.encode.tape, "the tape image; - reads standard input")->required();
  c->add_option("-o,--output", raw.encode.recording,
                ".flac writes FLAC, anything else a 16-bit mono WAVE; - writes the WAVE to "
                "standard output (default: the tape's name with .wav)")
      ->type_name("RECORDING");
  c->add_option("--rate", raw.rate,
                "samples per second (default 44100; a WAVE 0 to 613566756, FLAC 1 to 655350)")
      ->type_name("N");
  // The flag is the negative of the setting; FinishEncode turns it round into fixChecksum.
  c->add_flag("--no-fix-checksum", raw.noFixChecksum,
              "write each block's checksum as the tape holds it, not repaired");
  c->add_flag("-f,--force", raw.encode.force,
              "replace an existing recording; allow rates below 8000; write the WAVE to a "
              "terminal");
  c->footer(kExitFooter);
}

// Both options bind directly to raw.info, which ParseCliArguments returns as it is, without a
// Finish step.
void AddInfo(CLI::App& app, Raw& raw) {
  CLI::App* c = app.add_subcommand(
      "info",
      "Shows the blocks of tape images (.m5, .cas) and of recordings. Several recordings are "
      "also shown merged, as takes of one tape.");
  c->add_option("FILE", raw.info.files, "tape images and recordings")->required();
  c->add_flag("--json", raw.info.json,
              "JSON for scripts: an object, or an array of them when several files are given");
  c->footer(kExitFooter);
}

// Binds directly to raw.convert. The one rule CLI11 can't check, --split together with - as OUT,
// is tested at the end of ParseCliArguments.
void AddConvert(CLI::App& app, Raw& raw) {
  CLI::App* c = app.add_subcommand(
      "convert",
      "Converts a tape image between .m5 and .cas (by OUT's name). A .cas cannot hold bad, "
      "truncated or foreign blocks: those are left out with a warning.");
  c->add_option("TAPE", raw.convert.tape, "the tape image to read; - reads standard input")
      ->required();
  c->add_option("OUT", raw.convert.out,
                "the tape image to write, .m5 or .cas; - writes standard output")
      ->required();
  c->add_flag("--cas", raw.convert.cas, "write a .cas whatever OUT's name (for -)");
  c->add_flag("--split", raw.convert.split,
              "OUT is a folder: write each program (a header block and the blocks up to the "
              "next) as an image of its own there, named after the program; .m5, or .cas with "
              "--cas");
  c->add_flag("-f,--force", raw.convert.force, "replace an existing OUT; write OUT to a terminal");
  c->footer(kExitFooter);
}

// Gives record and play the same three options. Only the help for --channels differs, and each
// command passes its own RawDevice, so the values of one can't reach the other.
void AddDeviceOptions(CLI::App& c, RawDevice& raw, const char* channels) {
  c.add_option("--device", raw.name,
               "the ALSA device, as 'arecord -L' and 'aplay -L' list them (default: default, "
               "which PipeWire and PulseAudio serve too)")
      ->type_name("NAME");
  c.add_option("--rate", raw.rate,
               "samples per second, 8000 to 384000 (default: the device's own, 48000 or 44100 "
               "where it offers them)")
      ->type_name("N");
  c.add_option("--channels", raw.channels, channels)->type_name("1|2");
}

// --seconds and --stop-after-silence stay text until FinishRecord, where an empty one means no
// such limit was given.
void AddRecord(CLI::App& app, Raw& raw) {
  CLI::App* c = app.add_subcommand(
      "record",
      "Records a tape from the sound card's input while a deck plays it, decoding as it comes: "
      "each block's line as it is read, and a level meter. Stops on Ctrl-C, after --seconds, or "
      "after --stop-after-silence; then writes the tape.");
  RecordArguments& r = raw.record;
  AddDeviceOptions(*c, raw.recordDevice,
                   "1 (mono) or 2 (stereo; the decoder picks the channel); default: 2 where the "
                   "device has them");
  c->add_option("-o,--output", r.tape,
                "the tape to write, .m5 or .cas (default: named after the first header block's "
                "program, with .m5)")
      ->type_name("TAPE");
  c->add_option("--keep", r.keep,
                "also keep the recording as it came, .wav or .flac, to decode again or merge "
                "with another take; kept even when the tape fails")
      ->type_name("FILE");
  c->add_option("--seconds", raw.seconds, "stop after this many seconds of recording")
      ->type_name("N");
  c->add_option("--stop-after-silence", raw.silence,
                "stop after this many seconds without tape signal, once a block was read")
      ->type_name("S");
  c->add_flag("-q,--quiet", r.quiet, "no block lines, no meter, no summary");
  c->add_flag("-f,--force", r.force, "replace existing files (the tape, the kept recording)");
  // The shared footer lists 130 for SIGINT, so this line has to set the exception for record
  // apart.
  c->footer(std::string(kExitFooter) +
            "  Ctrl-C ends a recording as a stop: the tape is written, and the status is 0 or "
            "3.\n");
}

void AddPlay(CLI::App& app, Raw& raw) {
  CLI::App* c = app.add_subcommand(
      "play",
      "Plays a tape image (.m5 or .cas) through the sound card, into a machine's tape input: "
      "the samples encode writes at the device's rate, with the block being played and the "
      "time left.");
  PlayArguments& p = raw.play;
  c->add_option("TAPE", p.tape, "the tape image; - reads standard input")->required();
  AddDeviceOptions(*c, raw.playDevice, "1 or 2 (the same signal on both); default: 1");
  // Kept as text beside the level, so FinishPlay checks the defaults "1" and "0" as it does typed
  // values.
  c->add_option("--from", raw.from, "the first block to play, counting from 1 (default 1)")
      ->type_name("K");
  c->add_option("--level", raw.level,
                "the level in dB, -60 to 0 (default 0, full scale: the samples exactly as "
                "encode writes them)")
      ->type_name("DB");
  c->add_flag("--no-fix-checksum", raw.playNoFixChecksum,
              "play each block's checksum as the tape holds it, not repaired");
  c->add_flag("-q,--quiet", p.quiet, "no progress line");
  c->footer(std::string(kExitFooter) + "  Ctrl-C stops playing at once: the status is 130.\n");
}

// CLI11's words for what is wrong, said as the rest of the program says it.
std::string PlainMessage(const CLI::ParseError& error) {
  // Works on the wording of CLI11's messages as well as on the error's type, so an update of that
  // library can change what comes out here.
  const std::string what = error.what();
  const std::size_t colon = what.find(": ");
  const std::string after = colon == std::string::npos ? what : what.substr(colon + 2);
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    // An option among them says more than the values that followed it.
    std::string first;
    // Takes the leftover words one at a time, split at blanks. "x.wav --foo bar" gives "unknown
    // option '--foo'", while "a b" has no option and gives "unexpected argument 'a'".
    for (std::size_t start = 0; start < after.size();) {
      std::size_t end = after.find(' ', start);
      if (end == std::string::npos) end = after.size();
      const std::string word = after.substr(start, end - start);
      if (first.empty()) first = word;
      if (!word.empty() && word[0] == '-') return "unknown option '" + word + "'";
      start = end + 1;
    }
    return "unexpected argument '" + first + "'";
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    // Leaves out the first letter so that it matches with a capital or a small s.
    if (what.find("ubcommand") != std::string::npos) {
      return "a command is needed: decode, encode, info, convert, record or play";
    }
    // The first word is the argument's name: "TAPE is required" becomes "TAPE is missing".
    return what.substr(0, what.find(' ')) + " is missing";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    return what.substr(0, what.find(':')) + " needs a value";
  }
  // Other errors keep CLI11's text, with a small first letter because Usage puts the command's
  // name and a colon in front.
  std::string line = what;
  if (!line.empty()) line[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
  return line;
}

// Checks the rules between decode's options and fills in the defaults that depend on them. On
// return channels and polarities hold exactly one entry per recording, so both can be indexed by
// take. labels is not filled up: it stays empty, or has one entry or one per recording.
DecodeArguments FinishDecode(Raw& raw) {
  DecodeArguments d = raw.decode;
  const std::size_t takes = d.recordings.size();
  if (!raw.jobs.empty() && !d.each) Usage("decode", "-j: give --each to decode several at once");
  // These checks come before tape gets its default, so a tape that is set here can only come from
  // -o.
  if (d.each) {
    if (!d.tape.empty()) Usage("decode", "--each names each tape after its recording: no -o");
    if (!d.labels.empty() || !d.picture.empty() || !d.split.empty()) {
      Usage("decode", "--each writes tapes and a --report only (no --labels, --picture, --split)");
    }
    if (std::find(d.recordings.begin(), d.recordings.end(), "-") != d.recordings.end()) {
      Usage("decode", "--each reads files, not standard input (-)");
    }
    // hardware_concurrency may return 0 when the number isn't known, and at least one job is
    // needed.
    d.jobs = std::max(1u, std::thread::hardware_concurrency());
    if (!raw.jobs.empty()) {
      std::size_t jobs = 0;
      const std::string& text = raw.jobs;
      // jobs is unsigned, for which from_chars accepts no minus sign, so "-1" is refused and
      // doesn't wrap round to a huge number.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
      if (text.empty() || error != std::errc() || end != text.data() + text.size() || jobs < 1) {
        Usage("decode", "-j: '" + text + "' is not a number of recordings from 1");
      }
      d.jobs = jobs;
    }
  }
  if (std::count(d.recordings.begin(), d.recordings.end(), "-") > 1) {
    Usage("decode", "standard input (-) can be read only once");
  }
  // The counts are checked before any value is parsed and before the lists are filled up, which
  // would hide a wrong count.
  CheckPerTake("--channel", raw.channels.size(), takes);
  CheckPerTake("--polarity", raw.polarities.size(), takes);
  CheckPerTake("--labels", d.labels.size(), takes);
  if (!d.picture.empty() && takes > 1) {
    Usage("decode", "--picture draws one recording, not several takes");
  }
  for (const std::string& text : raw.channels) d.channels.push_back(ParseChannel(text));
  for (const std::string& text : raw.polarities) d.polarities.push_back(ParsePolarity(text));
  // After CheckPerTake the size is 0, 1 or takes. A single value is repeated for each recording,
  // and none becomes the default choice: with 3 recordings, "--channel left" gives three entries
  // for channel 0.
  if (d.channels.size() <= 1)
    d.channels.resize(takes, d.channels.empty() ? ChannelChoice{} : d.channels[0]);
  if (d.polarities.size() <= 1) {
    d.polarities.resize(takes, d.polarities.empty() ? PolarityChoice::Auto : d.polarities[0]);
  }
  // With --each the tape stays empty, since each recording names its own. front() has an element
  // because RECORDING is required.
  if (d.tape.empty() && !d.each) {
    if (d.recordings.front() == "-") {
      Usage("decode", "-o is needed when the recording comes from standard input");
    }
    d.tape = WithExtension(d.recordings.front(), ".m5");
  }
  // Each comparison adds 0 or 1, and each "-" among the labels adds 1. "-o - --report -" makes 2
  // and is refused, as are two label tracks to standard output.
  const std::size_t toStandardOutput =
      (d.tape == "-") + (d.report == "-") + (d.picture == "-") +
      static_cast<std::size_t>(std::count(d.labels.begin(), d.labels.end(), "-"));
  if (toStandardOutput > 1) {
    Usage("decode", "only one output can go to standard output (-)");
  }
  // Uses tape as filled in above, so the default name passes and only an explicit "-o -" is
  // caught.
  if (!d.split.empty() && (d.split == "-" || d.tape == "-")) {
    Usage("decode", "--split writes files into a folder, and splits a tape written to a file");
  }
  return d;
}

// The two limits are set only when given. An empty tape is passed on as it is, since the default
// name comes from a header block that hasn't been read yet.
RecordArguments FinishRecord(Raw& raw) {
  RecordArguments r = raw.record;
  r.device = FinishDevice("record", raw.recordDevice);
  if (!raw.seconds.empty()) r.seconds = ParseSeconds("record", "--seconds", raw.seconds);
  if (!raw.silence.empty()) {
    r.silenceSeconds = ParseSeconds("record", "--stop-after-silence", raw.silence);
  }
  if (r.tape == "-") Usage("record", "-o: the tape is written to a file, not standard output");
  if (r.keep == "-")
    Usage("record", "--keep: the recording is kept in a file, not standard output");
  return r;
}

// Makes the final values from text. Whether the tape has a block with the number in from isn't
// checked here, as the tape hasn't been opened.
PlayArguments FinishPlay(Raw& raw) {
  PlayArguments p = raw.play;
  p.device = FinishDevice("play", raw.playDevice);
  std::size_t from = 0;
  const std::string& text = raw.from;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), from);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || from < 1) {
    Usage("play", "--from: '" + text + "' is not a block number from 1");
  }
  p.from = from;
  double level = 0;
  const std::string& db = raw.level;
  const auto [dbEnd, dbError] = std::from_chars(db.data(), db.data() + db.size(), level);
  // Asks whether the level is inside the range and negates that, so "nan" is refused too; testing
  // for outside would let it pass.
  if (db.empty() || dbError != std::errc() || dbEnd != db.data() + db.size() ||
      !(level >= kLowestLevelDb && level <= kHighestLevelDb)) {
    Usage("play", "--level: '" + db + "' is not a level from -60 to 0 dB");
  }
  p.levelDb = level;
  p.fixChecksum = !raw.playNoFixChecksum;
  return p;
}

// The recording's name has to be settled before ParseRate, which takes the range from it: a
// default name ends in .wav and so gets the WAVE range.
EncodeArguments FinishEncode(Raw& raw) {
  EncodeArguments e = raw.encode;
  if (e.recording.empty()) {
    if (e.tape == "-") Usage("encode", "-o is needed when the tape comes from standard input");
    e.recording = WithExtension(e.tape, ".wav");
  }
  e.sampleRate = ParseRate(raw.rate, e.recording, e.force);
  e.fixChecksum = !raw.noFixChecksum;
  return e;
}

}  // namespace

// Tells the commands from the Windows-style switches by the first argument alone. "decode" and an
// unknown word such as "decod" are commands, and the latter gets its suggestion from
// ParseCliArguments. "/TYPE" and "--version" are not, as they hold more than letters, and neither
// is a word that names an existing file.
bool StartsCli(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return false;
  const std::string& first = arguments.front();
  if (first == "-h" || first == "--help" || first == "/?") return true;
  // Tested before the file check, so a file called "play" in the current folder doesn't hide the
  // command.
  if (std::find(kSubcommands.begin(), kSubcommands.end(), first) != kSubcommands.end()) return true;
  // This form of exists reports through the error code and doesn't throw. A failed look-up counts
  // as no such file.
  std::error_code ignored;
  return HasLettersOnly(first) && !std::filesystem::exists(first, ignored);
}

// Goes from the general to the particular: help, then the first word, then CLI11's parse, then the
// chosen command's own checks. The result holds the chosen command's arguments or a help text;
// wrong usage leaves as UsageError.
Command ParseCliArguments(const std::vector<std::string>& arguments) {
  // Handled before CLI11, which would answer with its own help for the whole program and doesn't
  // know "help" or "/?".
  if (!arguments.empty() && (arguments.front() == "-h" || arguments.front() == "--help" ||
                             arguments.front() == "/?" || arguments.front() == "help")) {
    return HelpText{BriefHelp()};
  }
  // Any first word that is no command stops here, options included. Only an empty argument list
  // goes on to CLI11 without one and gets the message that a command is needed.
  if (!arguments.empty() && std::find(kSubcommands.begin(), kSubcommands.end(),
                                      arguments.front()) == kSubcommands.end()) {
    const std::string& word = arguments.front();
    std::string nearest;
    // The comparison below is strict, so at most 2 edits give a suggestion, and on a tie the
    // earlier command in kSubcommands stays.
    std::size_t best = 3;  // more edits than this is no typing slip
    for (const char* command : kSubcommands) {
      // Commands must be typed in small letters, so "Decode" is refused but, at distance 0,
      // suggests decode.
      const std::size_t distance = Distance(Lower(word), command);
      if (distance < best) best = distance, nearest = command;
    }
    std::string line = "'" + word + "' is no command; the commands are " + kCommandList;
    if (!nearest.empty()) line += ". Did you mean '" + nearest + "'?";
    throw UsageError("tallowin: " + line + " (see 'tallowin --help')");
  }
  // Declared before app because app's options refer to its fields.
  Raw raw;
  CLI::App app("tallowin", "tallowin");
  app.require_subcommand(1);
  AddDecode(app, raw);
  AddEncode(app, raw);
  AddInfo(app, raw);
  AddConvert(app, raw);
  AddRecord(app, raw);
  AddPlay(app, raw);

  // CLI11 takes its vector of arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // Both help cases derive from ParseError and must be caught before it, or asking for help
    // would end as a usage error. app.help() gives the help of the command that was named.
    return HelpText{app.help()};
  } catch (const CLI::CallForAllHelp&) {
    return HelpText{app.help()};
  } catch (const CLI::ParseError& error) {
    // Empty when the error came before a command was recognised; the message then starts with
    // "tallowin" alone.
    const auto chosen = app.get_subcommands();
    Usage(chosen.empty() ? "" : chosen.front()->get_name(), PlainMessage(error));
  }

  // require_subcommand(1) makes a parse without exactly one command fail, so front() has an
  // element.
  const std::string chosen = app.get_subcommands().front()->get_name();
  if (chosen == "decode") return FinishDecode(raw);
  if (chosen == "encode") return FinishEncode(raw);
  if (chosen == "info") return raw.info;
  if (chosen == "record") return FinishRecord(raw);
  if (chosen == "play") return FinishPlay(raw);
  // Reached only for convert, the one command left after the tests above.
  if (raw.convert.split && raw.convert.out == "-") {
    Usage("convert", "--split: OUT is a folder, not standard output");
  }
  return raw.convert;
}

namespace {

// Counts the bytes that don't continue a UTF-8 character, which are those not of the form
// 10xxxxxx. A two-byte letter counts as one column.
std::size_t ScreenColumns(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Where a line's continuations start: its description column, else its indent.
std::size_t HangingIndent(const std::string& line, std::size_t columns) {
  // "  help      this text" has its indent at 2, the gap at 6 and the description at 12, so
  // continuations start at column 12.
  const std::size_t indent = line.find_first_not_of(' ');
  if (indent == std::string::npos) return 0;
  const std::size_t gap = line.find("  ", indent);
  // Past half the width too little room would be left for the description, so the indent is used.
  if (gap != std::string::npos && gap < columns / 2) {
    const std::size_t description = line.find_first_not_of(' ', gap);
    if (description != std::string::npos && description < columns / 2) return description;
  }
  return indent;
}

std::string WrapLine(const std::string& line, std::size_t columns) {
  // The test is strict, so a line has at most columns - 1 characters and the last column stays
  // free.
  if (ScreenColumns(line) < columns) return line;
  const std::size_t hang = HangingIndent(line, columns);
  std::string out;
  // The part before the hanging column is taken over unchanged, with the option's name and its
  // blanks, and is not broken.
  std::string current = line.substr(0, hang);
  bool wordOnLine = false;
  std::size_t position = hang;
  while (position < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', position);
    if (start == std::string::npos) break;
    std::size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    // The blanks before a word are kept as they are within a line.
    const std::string gap = line.substr(position, start - position);
    const std::string word = line.substr(start, end - start);
    // Without wordOnLine, a word too long for the width would be put off to a new line again at
    // once and leave an empty one behind. So the first word of a line is placed whatever its
    // length. The blanks before a word that moves down are dropped.
    if (wordOnLine && ScreenColumns(current) + gap.size() + ScreenColumns(word) >= columns) {
      out += current + "\n";
      current = std::string(hang, ' ') + word;
    } else {
      current += gap + word;
    }
    wordOnLine = true;
    position = end;
  }
  return out + current;
}

}  // namespace

std::string WrapText(const std::string& text, int columns) {
  // The maximum is taken while the value is still signed: 0 or a negative width becomes 20, where
  // a converted -1 would be a huge width.
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 20));
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Remembers whether the line ended in a break, so a text without a final one doesn't gain one.
    const bool broken = end != std::string::npos;
    if (!broken) end = text.size();
    out += WrapLine(text.substr(start, end - start), width);
    if (broken) out += '\n';
    // For the last line without a break this goes one past the size, which ends the loop.
    start = end + 1;
  }
  return out;
}

// Broken into lines by hand and not made from the CLI11 definitions, so a changed command or
// option has to be entered here too.
std::string BriefHelp() {
  return R"(Usage: tallowin COMMAND [options] ARGUMENTS   the command line for scripts
       tallowin [switches]                   the Windows-style switches

Commands:
  decode RECORDING... [-o TAPE]   read recordings of a tape into .m5 or .cas; several
                                  recordings are takes of one tape, merged block by block
  encode TAPE [-o RECORDING|-]    synthesise a tape into a WAVE or FLAC recording
  info FILE... [--json]           show the blocks of tape images and recordings
  convert TAPE OUT                convert a tape image between .m5 and .cas
  record [-o TAPE]                record a deck through the sound card,
                                  decoding the tape as it plays
  play TAPE [--from K]            play a tape through the sound card
  help                            this text
Run 'tallowin COMMAND --help' for all of a command's options. - is standard
input or output wherever a file goes. Existing files are replaced only with -f
(--force).

Exit status of the commands: 0 done, and every block is good; 3 done, but some
block is bad, repaired or truncated, or some signal was left unread; 1 failed;
2 usage error; 129, 130, 143 interrupted by SIGHUP, SIGINT, SIGTERM (no file
replaced).

Switches (window, or /SILENT for one conversion without it; any letter case):
  /TYPE W2M|M2W|REC  /SRC path  /DST path  /SAMPLERATE n  /FIXCRC 0|1
  /INVERT 0|1  /SILENT
  tallowin /TYPE M2W /SRC game.m5 /DST game.wav /SAMPLERATE 44100 /SILENT
  tallowin /TYPE REC /SRC side-a.flac /DST game.m5 /SILENT   (a real recording)
Exit status of a /SILENT run: 0 done, 1 failed, 3 (REC) some block is not good.

  -h, --help, /?   this text
  --version        the program's version
)";
}

}  // namespace cli
