// The command line in the Linux way: subcommands, "-o", long options. A pure function from the
// argument list to what to do, so every rule of it is tested without running anything.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace cli {

// The subcommands, the first arguments that ask for this interface's help, and a bare word
// (letters only, no existing file) that is meant as a command: it is refused with a suggestion
// rather than handed to the switches.
bool StartsCli(const std::vector<std::string>& arguments);

struct ChannelChoice {
  enum class Kind { Auto, Mix, Difference, Single };
  Kind kind = Kind::Auto;
  int index = 0;  // for Single, from 0 (the left channel)
};

enum class PolarityChoice { Auto, Normal, Inverted };

struct DecodeArguments {
  std::vector<std::string> recordings;  // "-" reads standard input
  std::string tape;                     // as given; empty: from the first recording's name
  std::string report;                   // JSON report; "-" for standard output; empty: none
  std::vector<std::string> labels;      // one file, one per take, or one folder
  std::string picture;                  // .png or .svg of the one recording; empty: none
  std::string split;                    // a folder for one image per program; empty: none
  bool each = false;                    // each recording to its own tape, not takes of one
  std::size_t jobs = 1;                 // with each: recordings decoded at once
  // One choice for every take, or one for all.
  std::vector<ChannelChoice> channels;
  std::vector<PolarityChoice> polarities;
  bool dropBad = false;
  bool quiet = false;
  bool force = false;  // existing destinations may be replaced
};

struct EncodeArguments {
  std::string tape;
  std::string recording;  // "-": a WAVE on standard output
  std::int32_t sampleRate = 44100;
  bool fixChecksum = true;
  bool force = false;
};

struct InfoArguments {
  std::vector<std::string> files;
  bool json = false;
};

struct ConvertArguments {
  std::string tape;    // "-": standard input
  std::string out;     // "-": standard output, an .m5 unless cas
  bool cas = false;    // write a .cas whatever OUT's name
  bool split = false;  // OUT is a folder for one image per program
  bool force = false;
};

// Which sound device, at what rate and with how many channels; nothing: as the device likes.
struct DeviceChoice {
  std::string name = "default";
  std::optional<std::int32_t> rate;
  std::optional<int> channels;
};

struct RecordArguments {
  DeviceChoice device;
  std::string tape;  // empty: named after the first header block
  std::string keep;  // the raw recording, .wav or .flac; empty: not kept
  std::optional<double> seconds;
  std::optional<double> silenceSeconds;
  bool quiet = false;
  bool force = false;
};

struct PlayArguments {
  std::string tape;  // "-": standard input
  DeviceChoice device;
  std::size_t from = 1;  // from 1
  double levelDb = 0;
  bool fixChecksum = true;
  bool quiet = false;
};

// Text to print on standard output: help asked for.
struct HelpText {
  std::string text;
};

using Command = std::variant<HelpText, DecodeArguments, EncodeArguments, InfoArguments,
                             ConvertArguments, RecordArguments, PlayArguments>;

// A command line that cannot be run: what() is the whole line for standard error, saying what
// is wrong and where help is.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// arguments: those after the program's name, starting as StartsCli accepts. Fills in the
// defaults (the tape from the recording's name, the recording from the tape's). Throws
// UsageError.
Command ParseCliArguments(const std::vector<std::string>& arguments);

// Help for both interfaces, briefly: what "tallowin --help" shows.
std::string BriefHelp();

// text with every line narrower than columns: a long line is broken between words, and its
// continuations start under its description (after the first run of two blanks) or its indent.
std::string WrapText(const std::string& text, int columns);

}  // namespace cli
