/*
 * Checks how argument lists become typed requests. StartsCli looks at the first argument to choose
 * between the subcommands and the older style of switches such as /TYPE. ParseCliArguments then
 * returns a variant holding either help text or the arguments of one subcommand, or throws
 * UsageError. The tests read the variant with std::get, which throws if it holds another
 * alternative, so a list parsed as the wrong subcommand fails the test. WrapText is tested on the
 * real decode help, so long new option texts are covered too. Only strings go in, so none of the
 * files named here has to exist.
 */
#include "CliArguments.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using cli::ChannelChoice;
using cli::ParseCliArguments;
using cli::PolarityChoice;
using Args = std::vector<std::string>;

// A subcommand, help, or a bare word meant as one (refused by ParseCliArguments with a
// suggestion); anything else is for the switches.
TEST(StartsCli, ASubcommandHelpOrABareWordAsTheFirstArgument) {
  // Only the first argument decides: "/TYPE" followed by "decode" still belongs to the switches.
  // Misspelt or wrongly cased words such as "decoder" and "Decode" must count as true, or they
  // would never reach the parser that suggests the right command. A dot, a hyphen or a lone slash
  // makes the argument something other than a bare word, and an empty list is false.
  const struct {
    Args arguments;
    bool starts;
  } cases[] = {
      {{"decode", "a.wav"}, true},
      {{"encode"}, true},
      {{"info"}, true},
      {{"convert"}, true},
      {{"record"}, true},
      {{"play", "t.m5"}, true},
      {{"-h"}, true},
      {{"/?"}, true},
      {{"--help", "/SRC"}, true},
      {{"Decode"}, true},
      {{"decoder"}, true},
      {{"help"}, true},
      {{"game.m5"}, false},
      {{"side-a"}, false},
      {{"/"}, false},
      {{"/TYPE", "decode"}, false},
      {{"--version"}, false},
      {{"/SRC", "info"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::StartsCli(c.arguments), c.starts) << testing::PrintToString(c.arguments);
  }
}

// General help has to cover both styles, so one subcommand line, one switch and one exit status
// are sampled from it. Help after a subcommand is looked up by fragments, which leaves the wording
// around them free to change.
TEST(ParseCliArguments, HelpShowsBothInterfacesOrTheWholeSubcommand) {
  for (const char* first : {"-h", "--help", "/?"}) {
    const auto help = std::get<cli::HelpText>(ParseCliArguments({first})).text;
    EXPECT_NE(help.find("decode RECORDING"), std::string::npos) << first;
    EXPECT_NE(help.find("/SAMPLERATE"), std::string::npos) << first;
    EXPECT_NE(help.find("3 done"), std::string::npos) << first;
  }
  const auto decode = std::get<cli::HelpText>(ParseCliArguments({"decode", "--help"})).text;
  for (const char* part : {"--channel", "--polarity", "--labels", "--report", "--drop-bad",
                           "Exit status", "usage error"}) {
    EXPECT_NE(decode.find(part), std::string::npos) << part;
  }
  const auto encode = std::get<cli::HelpText>(ParseCliArguments({"encode", "-h"})).text;
  EXPECT_NE(encode.find("--no-fix-checksum"), std::string::npos);
  // The help of a subcommand must not list options that belong to another one; --polarity is an
  // option of decode.
  EXPECT_EQ(encode.find("--polarity"), std::string::npos);
}

TEST(ParseCliArguments, DecodeDefaultsAndChoices) {
  // Without -o the tape name comes from the recording: the folder stays and the extension is
  // replaced, so dir/game.wav gives dir/game.m5.
  auto one = std::get<cli::DecodeArguments>(ParseCliArguments({"decode", "dir/game.wav"}));
  EXPECT_EQ(one.tape, "dir/game.m5");
  // Even with no --channel given, the list holds one entry per recording. The size is asserted
  // first because the next line indexes the vector.
  ASSERT_EQ(one.channels.size(), 1u);
  EXPECT_EQ(one.channels[0].kind, ChannelChoice::Kind::Auto);
  EXPECT_EQ(one.polarities, std::vector<PolarityChoice>{PolarityChoice::Auto});
  EXPECT_FALSE(one.dropBad);
  EXPECT_FALSE(one.quiet);

  // Channels count from 1 on the command line but from 0 in index, so "6" gives 5, and "right" is
  // the same stream as "2" with index 1. For auto, mix and diff the index stays 0.
  const struct {
    const char* text;
    ChannelChoice::Kind kind;
    int index;
  } channels[] = {
      {"auto", ChannelChoice::Kind::Auto, 0},       {"mix", ChannelChoice::Kind::Mix, 0},
      {"diff", ChannelChoice::Kind::Difference, 0}, {"left", ChannelChoice::Kind::Single, 0},
      {"right", ChannelChoice::Kind::Single, 1},    {"1", ChannelChoice::Kind::Single, 0},
      {"6", ChannelChoice::Kind::Single, 5}};
  for (const auto& c : channels) {
    const auto d = std::get<cli::DecodeArguments>(
        ParseCliArguments({"decode", "a.flac", "--channel", c.text, "--polarity", "inverted"}));
    EXPECT_EQ(d.channels[0].kind, c.kind) << c.text;
    EXPECT_EQ(d.channels[0].index, c.index) << c.text;
    EXPECT_EQ(d.polarities[0], PolarityChoice::Inverted);
  }

  // Several takes: the tape from the first, one choice for all or one each, in order.
  auto takes = std::get<cli::DecodeArguments>(
      ParseCliArguments({"decode", "one.wav", "-", "three.aiff", "--channel", "right", "-q",
                         "--polarity", "normal", "--polarity", "auto", "--polarity", "inverted",
                         "--drop-bad", "--labels", "tracks/", "--report", "-"}));
  EXPECT_EQ(takes.recordings, (Args{"one.wav", "-", "three.aiff"}));
  EXPECT_EQ(takes.tape, "one.m5");
  // The single --channel is spread over the three recordings, while the three --polarity values
  // are matched to them by position. Any other count is a usage error, as the table of wrong
  // command lines shows.
  ASSERT_EQ(takes.channels.size(), 3u);
  for (const auto& channel : takes.channels) EXPECT_EQ(channel.index, 1);
  EXPECT_EQ(takes.polarities,
            (std::vector<PolarityChoice>{PolarityChoice::Normal, PolarityChoice::Auto,
                                         PolarityChoice::Inverted}));
  EXPECT_TRUE(takes.dropBad);
  EXPECT_TRUE(takes.quiet);
  EXPECT_EQ(takes.labels, Args{"tracks/"});
  EXPECT_EQ(takes.report, "-");

  // Standard input has no file name to derive a tape name from, so -o supplies it here; the same
  // call without -o is refused.
  auto fromInput =
      std::get<cli::DecodeArguments>(ParseCliArguments({"decode", "-", "-o", "out.cas"}));
  EXPECT_EQ(fromInput.recordings, Args{"-"});
  EXPECT_EQ(fromInput.tape, "out.cas");
}

TEST(ParseCliArguments, EncodeDefaultsAndRates) {
  // The reverse of decode's naming: tapes/game.cas gives tapes/game.wav in the same folder.
  auto e = std::get<cli::EncodeArguments>(ParseCliArguments({"encode", "tapes/game.cas"}));
  EXPECT_EQ(e.recording, "tapes/game.wav");
  EXPECT_EQ(e.sampleRate, 44100);
  EXPECT_TRUE(e.fixChecksum);

  // These are the accepted edges of the rate check, paired with refusals in the table of wrong
  // command lines: 8000 against 7999, 613566756 against 613566757, and 655350 against 655351 for
  // FLAC output. A rate of 0 passes only because --force is there.
  const struct {
    Args arguments;
    std::int32_t rate;
  } rates[] = {{{"encode", "t.m5", "--rate", "0", "--force"}, 0},
               {{"encode", "t.m5", "--rate", "8000"}, 8000},
               {{"encode", "t.m5", "--rate", "613566756"}, 613566756},
               {{"encode", "t.m5", "-o", "t.FLAC", "--rate", "655350"}, 655350},
               {{"encode", "t.m5", "-o", "-", "--rate", "11025"}, 11025}};
  for (const auto& c : rates) {
    EXPECT_EQ(std::get<cli::EncodeArguments>(ParseCliArguments(c.arguments)).sampleRate, c.rate)
        << testing::PrintToString(c.arguments);
  }
  // The option is a negation: giving it turns off a flag that is on by default.
  EXPECT_FALSE(
      std::get<cli::EncodeArguments>(ParseCliArguments({"encode", "t.m5", "--no-fix-checksum"}))
          .fixChecksum);
}

TEST(ParseCliArguments, InfoAndConvert) {
  // An option after the files must not be taken for another file, and the files keep the order in
  // which they were given.
  auto info = std::get<cli::InfoArguments>(ParseCliArguments({"info", "a.m5", "b.wav", "--json"}));
  EXPECT_EQ(info.files, (Args{"a.m5", "b.wav"}));
  EXPECT_TRUE(info.json);
  // Position alone tells the two names apart: the first is the source and the second the result.
  // Swapping them would turn the conversion round.
  auto convert = std::get<cli::ConvertArguments>(ParseCliArguments({"convert", "a.m5", "a.cas"}));
  EXPECT_EQ(convert.tape, "a.m5");
  EXPECT_EQ(convert.out, "a.cas");
}

TEST(ParseCliArguments, RecordAndPlayDefaultsAndChoices) {
  // record can run with no arguments at all. Options that were not given must test as false, so
  // that a missing time limit or rate can be told from a chosen one.
  const auto record = std::get<cli::RecordArguments>(ParseCliArguments({"record"}));
  EXPECT_EQ(record.device.name, "default");
  EXPECT_FALSE(record.device.rate || record.device.channels || record.seconds ||
               record.silenceSeconds);
  // There is no input file to derive a name from, so the tape name stays empty instead of getting
  // a default.
  EXPECT_EQ(record.tape, "");
  const auto chosen = std::get<cli::RecordArguments>(ParseCliArguments(
      {"record", "--device", "hw:1,0", "--rate", "44100", "--channels", "1", "--seconds", "90.5",
       "--stop-after-silence", "4", "-o", "side.cas", "--keep", "side.flac", "-f", "-q"}));
  EXPECT_EQ(chosen.device.name, "hw:1,0");
  EXPECT_EQ(chosen.device.rate, 44100);
  EXPECT_EQ(chosen.device.channels, 1);
  // Exact comparison of doubles works here because 90.5, 4.0 and -6.5 have exact binary forms. A
  // value such as 0.1 would need more care.
  EXPECT_EQ(chosen.seconds, 90.5);
  EXPECT_EQ(chosen.silenceSeconds, 4.0);
  EXPECT_EQ(chosen.tape, "side.cas");
  EXPECT_EQ(chosen.keep, "side.flac");
  EXPECT_TRUE(chosen.force && chosen.quiet);

  // Blocks are numbered from 1 for the user, so the default 1 means the whole tape and 0 is
  // refused elsewhere in these tests.
  const auto play = std::get<cli::PlayArguments>(ParseCliArguments({"play", "t.m5"}));
  EXPECT_EQ(play.from, 1u);
  EXPECT_EQ(play.levelDb, 0.0);
  EXPECT_TRUE(play.fixChecksum);
  // A level below 0 reads as a value, not as an option.
  const auto quieter = std::get<cli::PlayArguments>(ParseCliArguments(
      {"play", "t.m5", "--from", "3", "--level", "-6.5", "--no-fix-checksum", "--rate", "22050"}));
  EXPECT_EQ(quieter.from, 3u);
  EXPECT_EQ(quieter.levelDb, -6.5);
  EXPECT_FALSE(quieter.fixChecksum);
  EXPECT_EQ(quieter.device.rate, 22050);
}

// Every wrong command line is one line naming the subcommand and what is wrong, pointing to
// that subcommand's help.
TEST(ParseCliArguments, UsageErrorsSayWhatAndWhereHelpIs) {
  // Each row holds the arguments, the subcommand that must be named and a fragment of the message,
  // not its full text. Several rows guard number parsing: "2x", "1s" and "44.1k" must not be read
  // as their leading digits, and 99999999999, too big for 32 bits, must be reported as out of
  // range instead of wrapping to an accepted rate.
  const struct {
    Args arguments;
    const char* command;
    const char* says;
  } cases[] = {
      {{"decode"}, "decode", "RECORDING is missing"},
      {{"decode", "a.wav", "--bogus"}, "decode", "unknown option '--bogus'"},
      {{"decode", "a.wav", "-o", "-", "--report", "-"}, "decode", "only one output"},
      {{"encode", "t.m5", "--rate", "7999"}, "encode", "below 8000"},
      {{"encode", "t.m5", "--rate", "0"}, "encode", "--force"},
      {{"decode", "a.wav", "-o"}, "decode", "--output"},
      {{"decode", "a.wav", "--report"}, "decode", "--report"},
      {{"decode", "a.wav", "--labels"}, "decode", "--labels"},
      {{"decode", "a.wav", "--channel", "0"}, "decode", "--channel: '0'"},
      {{"decode", "a.wav", "--channel", "2x"}, "decode", "--channel: '2x'"},
      {{"decode", "a.wav", "--channel", "Left"}, "decode", "--channel: 'Left'"},
      {{"decode", "a.wav", "--channel"}, "decode", "--channel"},
      {{"decode", "a.wav", "--polarity", "up"}, "decode", "--polarity: 'up'"},
      {{"decode", "a.wav", "--drop-bad=maybe"}, "decode", "maybe"},
      {{"decode", "a.wav", "b.wav", "--channel", "left", "--channel", "right", "--channel", "mix"},
       "decode",
       "--channel: given 3 times for 2 recordings"},
      {{"decode", "a.wav", "b.wav", "c.wav", "--polarity", "normal", "--polarity", "inverted"},
       "decode",
       "--polarity: given 2 times for 3 recordings"},
      {{"decode", "a.wav", "--labels", "x", "--labels", "y"}, "decode", "--labels: given 2 times"},
      {{"decode", "-"}, "decode", "-o is needed"},
      {{"decode", "-", "-", "-o", "t.m5"}, "decode", "standard input (-) can be read only once"},
      {{"encode"}, "encode", "TAPE is missing"},
      {{"encode", "-"}, "encode", "-o is needed"},
      {{"encode", "t.m5", "--rate", "abc"}, "encode", "--rate: 'abc' is not a whole number"},
      {{"encode", "t.m5", "--rate", "44100.5"}, "encode", "--rate: '44100.5'"},
      {{"encode", "t.m5", "--rate", ""}, "encode", "--rate: ''"},
      {{"encode", "t.m5", "--rate", "-1"}, "encode", "-1 is outside 0 to 613566756"},
      {{"encode", "t.m5", "--rate", "613566757"}, "encode", "outside 0 to 613566756"},
      {{"encode", "t.m5", "--rate", "99999999999"}, "encode", "outside 0 to 613566756"},
      {{"encode", "t.m5", "-o", "t.flac", "--rate", "655351"},
       "encode",
       "655351 is outside 1 to 655350, the rates FLAC can hold"},
      {{"encode", "t.m5", "-o", "t.flac", "--rate", "0"}, "encode", "outside 1 to 655350"},
      {{"encode", "t.m5", "-o"}, "encode", "--output"},
      {{"encode", "t.m5", "u.m5"}, "encode", "u.m5"},
      {{"encode", "t.m5", "--channel", "left"}, "encode", "--channel"},
      {{"info"}, "info", "FILE is missing"},
      {{"info", "a.m5", "--jsn"}, "info", "--jsn"},
      {{"convert", "a.m5"}, "convert", "OUT is missing"},
      {{"convert", "a.m5", "b.cas", "c.cas"}, "convert", "c.cas"},
      {{"record", "--seconds", "0"}, "record", "--seconds: '0' is not a number of seconds above 0"},
      {{"record", "--seconds", "1s"}, "record", "--seconds: '1s'"},
      {{"record", "--stop-after-silence", "-2"}, "record", "--stop-after-silence: '-2'"},
      {{"record", "--rate", "7999"},
       "record",
       "--rate: '7999' is not a whole number of samples "
       "per second from 8000 to 384000"},
      {{"record", "--rate", "384001"}, "record", "--rate: '384001'"},
      {{"record", "--channels", "3"}, "record", "--channels: '3' is neither 1 (mono) nor 2"},
      {{"record", "--device", ""}, "record", "--device: a device needs a name"},
      {{"record", "-o", "-"}, "record", "-o: the tape is written to a file"},
      {{"record", "--keep", "-"}, "record", "--keep: the recording is kept in a file"},
      {{"record", "side.wav"}, "record", "side.wav"},
      {{"decode", "a.wav", "-j", "2"}, "decode", "-j: give --each"},
      {{"decode", "a.wav", "--each", "-o", "t.m5"}, "decode", "--each names each tape"},
      {{"decode", "a.wav", "--each", "--labels", "l/"}, "decode", "--each writes tapes"},
      {{"decode", "-", "--each"}, "decode", "--each reads files"},
      {{"decode", "a.wav", "--each", "-j", "0"}, "decode", "-j: '0' is not a number"},
      {{"play"}, "play", "TAPE is missing"},
      {{"play", "t.m5", "--from", "0"}, "play", "--from: '0' is not a block number from 1"},
      {{"play", "t.m5", "--from", "two"}, "play", "--from: 'two'"},
      {{"play", "t.m5", "--level", "1"}, "play", "--level: '1' is not a level from -60 to 0 dB"},
      {{"play", "t.m5", "--level", "-61"}, "play", "--level: '-61'"},
      {{"play", "t.m5", "--level", "loud"}, "play", "--level: 'loud'"},
      {{"play", "t.m5", "--rate", "44.1k"}, "play", "--rate: '44.1k'"},
  };
  for (const auto& c : cases) {
    // ADD_FAILURE records the failure without leaving the function, so one wrongly accepted
    // command line doesn't hide the results of the rows after it.
    try {
      ParseCliArguments(c.arguments);
      ADD_FAILURE() << "accepted " << testing::PrintToString(c.arguments);
    } catch (const cli::UsageError& error) {
      const std::string line = error.what();
      const std::string prefix = std::string("tallowin ") + c.command + ": ";
      // Calling rfind with position 0 tests for a prefix: it yields 0 or npos and doesn't search
      // further along. For the row {"decode"} the message has to begin with "tallowin decode: ".
      EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
      EXPECT_NE(line.find(c.says), std::string::npos) << line;
      EXPECT_NE(line.find(std::string("'tallowin ") + c.command + " --help'"), std::string::npos)
          << line;
      // Scripts and logs get one line per error, so the message must not contain a line break, not
      // even at its end.
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
  }
}

// A bare word that is no command is refused with the commands and the nearest one; "help" is
// the help.
TEST(ParseCliArguments, UnknownWordsSuggestTheNearestCommand) {
  // The words cover different slips: a missing letter at the end or the start, wrong case, and two
  // swapped letters in "encdoe". "xyzzy" resembles no command and must not get a far-fetched
  // suggestion.
  const struct {
    const char* word;
    const char* suggests;  // nullptr: no command is near
  } cases[] = {{"decod", "decode"},  {"DECODE", "decode"},  {"Info", "info"},
               {"encdoe", "encode"}, {"onvert", "convert"}, {"xyzzy", nullptr}};
  for (const auto& c : cases) {
    try {
      ParseCliArguments({c.word, "a.wav"});
      ADD_FAILURE() << "accepted " << c.word;
    } catch (const cli::UsageError& error) {
      const std::string line = error.what();
      // No subcommand is known yet, so the message starts with the program name and the refused
      // word, not with a command as the other usage errors do.
      EXPECT_EQ(line.rfind("tallowin: '" + std::string(c.word) + "' is no command", 0), 0u) << line;
      EXPECT_NE(line.find("decode, encode, info, convert, record and play"), std::string::npos)
          << line;
      if (c.suggests) {
        EXPECT_NE(line.find("Did you mean '" + std::string(c.suggests) + "'?"), std::string::npos)
            << line;
      } else {
        EXPECT_EQ(line.find("Did you mean"), std::string::npos) << line;
      }
    }
  }
  // "help" is a bare word too but must return help text instead of throwing. The switch syntax is
  // looked for because this is the general help, which covers both styles.
  EXPECT_NE(std::get<cli::HelpText>(ParseCliArguments({"help"})).text.find("/TYPE W2M|M2W|REC"),
            std::string::npos);
}

// Help fits the terminal: every line narrower than it, no word lost, continuations under the
// description they continue.
TEST(WrapText, HelpFitsTheTerminal) {
  const std::string help = std::get<cli::HelpText>(ParseCliArguments({"decode", "--help"})).text;
  // Splitting at whitespace drops line breaks and indentation, so comparing the word lists shows
  // lost, repeated or reordered words and ignores where the lines were broken.
  const auto words = [](const std::string& text) {
    std::vector<std::string> list;
    std::istringstream in(text);
    for (std::string word; in >> word;) list.push_back(word);
    return list;
  };
  for (const int columns : {40, 60, 80, 200}) {
    const std::string wrapped = cli::WrapText(help, columns);
    std::istringstream lines(wrapped);
    // Blank lines are skipped by the same test as single words: find_first_not_of gives npos for
    // them, and a search from there finds nothing.
    for (std::string line; std::getline(lines, line);) {
      // A single word longer than the width is left whole.
      if (line.find(' ', line.find_first_not_of(' ')) == std::string::npos) continue;
      // The limit is strict: at 40 columns a line may have at most 39 characters.
      EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << columns << ": " << line;
    }
    EXPECT_EQ(words(wrapped), words(help)) << columns;
  }
  // The description starts after 15 characters, 2 of indent, 10 of option names and 3 of gap, so
  // the continuation gets 15 spaces. The first line is 33 characters long; adding " summary,"
  // would make it 42, past the limit of 40.
  EXPECT_EQ(cli::WrapText("  -q,--quiet   no block lines, no summary, no progress\n", 40),
            "  -q,--quiet   no block lines, no\n"
            "               summary, no progress\n");
}

}  // namespace
