/*
 * Checks how app::ApplyCommandLine turns arguments into settings, and what app::UpperCase changes.
 * A table drives the parameterised test: each case applies its arguments to default settings and
 * compares the outcome with a complete expected object, so a switch that also disturbs another
 * compared field fails. Expected settings are the defaults with a few changes, so a case names
 * only the fields it is about. A separate test starts from settings that are already filled in.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace app {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConversionSettings; a failed comparison then prints the fields by name.
void PrintTo(const ConversionSettings& s, std::ostream* os) {
  *os << "{Type " << static_cast<int>(s.Type) << ", Source \"" << s.Source << "\", Destination \""
      << s.Destination << "\", SampleRateText \"" << s.SampleRateText << "\", Inverted "
      << s.Inverted << ", FixChecksum " << s.FixChecksum << ", Silent " << s.Silent << "}";
}

}  // namespace app

namespace {

using app::ConversionSettings;
using app::ConversionType;

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  ConversionSettings expected;
};

// Takes a plain function pointer, so the lambdas passed to it cannot capture anything.
ConversionSettings With(void (*change)(ConversionSettings&)) {
  ConversionSettings settings;
  change(settings);
  return settings;
}

// The table is built on the first call, so it is ready when the suite below is instantiated during
// static initialisation.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"NoArguments", {}, ConversionSettings()},
      {"LowerCaseSwitches",
       {"/src", "in.wav", "/dst", "out.m5", "/silent"},
       With([](ConversionSettings& s) {
         s.Source = "in.wav";
         s.Destination = "out.m5";
         s.Silent = true;
       })},
      {"MixedCaseSwitchesAndValuesKeptAsWritten",
       {"/Src", "Dir/In.WAV", "/dSt", "Out.M5", "/SampleRate", " 0x5622 "},
       With([](ConversionSettings& s) {
         // The switch names match in any mixture of case, while the values keep their case and
         // even their surrounding spaces.
         s.Source = "Dir/In.WAV";
         s.Destination = "Out.M5";
         s.SampleRateText = " 0x5622 ";
       })},
      {"SampleRateTakenWithoutTest", {"/SAMPLERATE", "abc"}, With([](ConversionSettings& s) {
         // The text is stored though it is no number; nothing is rejected at this stage.
         s.SampleRateText = "abc";
       })},
      {"TypeValueUpperCased", {"/TYPE", "m2w"}, With([](ConversionSettings& s) {
         s.Type = ConversionType::M5ToWave;
       })},
      {"TypeUnknownValueLeavesType",
       {"/TYPE", "M2W", "/TYPE", "foo"},
       With([](ConversionSettings& s) { s.Type = ConversionType::M5ToWave; })},
      {"TypeLastWins", {"/TYPE", "M2W", "/TYPE", "w2m"}, ConversionSettings()},
      {"TypeW2MThenM2W", {"/TYPE", "W2M", "/TYPE", "M2W"}, With([](ConversionSettings& s) {
         // The reverse order of the case above: together they show that the later switch decides,
         // whichever type it names.
         s.Type = ConversionType::M5ToWave;
       })},
      {"TypeRecUpperCased", {"/TYPE", "M2W", "/TYPE", "rec"}, With([](ConversionSettings& s) {
         s.Type = ConversionType::RecordingToM5;
       })},
      // Only the letters a to z are upper-cased: a dotless i or a fullwidth letter stays.
      {"TypeOnlyAsciiUpperCased", {"/TYPE", "m2\xC4\xB1"}, ConversionSettings()},
      {"FixCrcZeroTurnsOff", {"/FIXCRC", "0"}, With([](ConversionSettings& s) {
         s.FixChecksum = false;
       })},
      {"FixCrcOneTurnsOn", {"/FIXCRC", "0", "/FIXCRC", "1"}, With([](ConversionSettings& s) {
         // The leading 0 turns the setting off first, so a /FIXCRC 1 that did nothing would leave
         // false and fail.
         s.FixChecksum = true;
       })},
      {"FixCrcNoTurnsOn", {"/FIXCRC", "0", "/fixcrc", "no"}, ConversionSettings()},
      {"FixCrcDoubleZeroTurnsOn", {"/FIXCRC", "0", "/FIXCRC", "00"}, ConversionSettings()},
      {"FixCrcAtTheEndTurnsOn", {"/FIXCRC", "0", "/FIXCRC"}, ConversionSettings()},
      {"InvertZeroTurnsOff", {"/INVERT", "1", "/INVERT", "0"}, ConversionSettings()},
      {"InvertAtTheEndTurnsOn", {"/INVERT"}, With([](ConversionSettings& s) {
         // With no value after it the switch still acts: a missing value is not "0".
         s.Inverted = true;
       })},
      // The value is not skipped: "/SILENT" is read as the value and then acts as a switch.
      {"InvertThenSilent", {"/INVERT", "/SILENT"}, With([](ConversionSettings& s) {
         s.Inverted = true;
         s.Silent = true;
       })},
      {"InvertValuePassedOver", {"/INVERT", "1", "/SRC", "a.wav"}, With([](ConversionSettings& s) {
         // The "1" is looked at again as a switch, matches none and is passed over, so /SRC after
         // it still takes effect.
         s.Inverted = true;
         s.Source = "a.wav";
       })},
      // A skipped value is never read as a switch.
      {"SkippedValueIsNoSwitch",
       {"/SRC", "/SILENT", "/DST", "/TYPE", "M2W"},
       With([](ConversionSettings& s) {
         // /SRC takes "/SILENT" and /DST takes "/TYPE", which leaves "M2W" as a bare word that
         // changes nothing: Silent and Type keep their defaults.
         s.Source = "/SILENT";
         s.Destination = "/TYPE";
       })},
      {"SourceLastReadsEmpty", {"/SRC", "a.wav", "/SRC"}, ConversionSettings()},
      {"SampleRateLastReadsEmpty", {"/SAMPLERATE"}, With([](ConversionSettings& s) {
         s.SampleRateText = "";
       })},
      {"UnrecognisedPassedOver",
       {"-SRC", "a.wav", "/SRC=b.wav", "bare.m5", "SRC", "/SRC ", "/SILENTLY", "--silent"},
       ConversionSettings()},
  };
  return cases;
}

// Without this GoogleTest would show a failing parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class ApplyCommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(ApplyCommandLineTest, GivesSettings) {
  const Case& c = GetParam();
  EXPECT_EQ(app::ApplyCommandLine(c.arguments, ConversionSettings()), c.expected);
}

// The case names become part of the test names, so each must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Switches, ApplyCommandLineTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Starts from settings filled in beforehand, so a call that began again from the defaults would
// lose them. The unknown type "foo" must leave M5ToWave standing.
TEST(ApplyCommandLine, KeepsWhatNoSwitchChanges) {
  ConversionSettings start;
  start.Type = ConversionType::M5ToWave;
  start.Source = "keep.m5";
  start.Inverted = true;
  start.FixChecksum = false;
  start.Silent = true;

  ConversionSettings expected = start;
  expected.Destination = "new.wav";
  EXPECT_EQ(app::ApplyCommandLine({"/DST", "new.wav", "/TYPE", "foo"}, start), expected);
}

// The signs tested are the neighbours of the letter ranges: ` and { lie just outside a to z, @ and
// [ just outside A to Z. The last two bytes are beyond ASCII and are negative where char is
// signed.
TEST(UpperCase, ChangesOnlyLettersAToZ) {
  EXPECT_EQ(app::UpperCase("az/AZ09`{@[\xE4\xFF"), "AZ/AZ09`{@[\xE4\xFF");
}

}  // namespace
