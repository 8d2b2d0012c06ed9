#include "Outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <optional>

#include "CliArguments.h"
#include "Errors.h"
#include "FileStream.h"
#include "LinkTarget.h"
#include "StandardStreams.h"

namespace cli {
namespace {

std::optional<tape::FileId> IdOf(const std::string& path) {
  struct stat st;
  if (path == "-" || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return tape::FileId{st.st_dev, st.st_ino};
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file an output names, by where its links lead: an existing file by its identity, a new
// one by its folder's identity and its name, so that two names of one file that does not exist
// yet (a dangling link and its target, two links to one new name) are the same.
std::string Key(const std::string& path) {
  const std::string file = tape::LinkTarget(path);
  if (const auto id = IdOf(file)) {
    return "id:" + std::to_string(id->device) + ":" + std::to_string(id->inode);
  }
  const std::string folder = FolderOf(file);
  const std::string name =
      file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
  if (const auto id = IdOf(folder)) {
    return "in:" + std::to_string(id->device) + ":" + std::to_string(id->inode) + "/" + name;
  }
  return "path:" + tape::AbsolutePath(file);
}

// The extension of a file name, lower case, without its dot; empty when it has none.
std::string ExtensionOf(const std::string& path) {
  const std::string name =
      path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

void CheckExtension(const Output& output) {
  const std::string extension = ExtensionOf(output.path);
  if (output.extensions.empty() || extension.empty()) return;
  for (const std::string& known : output.extensions) {
    if (extension == known) return;
  }
  throw tape::Error("Cannot write \"" + tape::AbsolutePath(output.path) + "\" as ." + extension +
                    ": " + output.what);
}

// Bytes a terminal would take as control sequences, not text to show.
bool IsBinary(OutputKind kind) {
  switch (kind) {
    case OutputKind::Tape:
    case OutputKind::Recording:
    case OutputKind::Picture:
      return true;
    case OutputKind::Report:
    case OutputKind::Labels:
      break;
  }
  return false;
}

// How the command line names the output instead of "-", for the refusal.
const char* NamedBy(const std::string& command, OutputKind kind) {
  if (kind == OutputKind::Picture) return "--picture FILE";
  return command == "convert" ? "a file as OUT" : "-o FILE";
}

}  // namespace

const char* OutputName(OutputKind kind) {
  switch (kind) {
    case OutputKind::Tape:
      return "the tape";
    case OutputKind::Recording:
      return "the recording";
    case OutputKind::Report:
      return "the report";
    case OutputKind::Labels:
      return "the label track";
    case OutputKind::Picture:
      return "the picture";
  }
  return "an output";
}

void Outputs::Add(OutputKind kind, std::string path, std::vector<std::string> extensions,
                  std::string what) {
  outputs_.push_back({kind, std::move(path), std::move(extensions), std::move(what)});
}

void Outputs::Check(const std::vector<std::string>& sources, bool force) const {
  const std::string prefix = "tallowin " + command_ + ": ";
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const Output& a = outputs_[j];
      const Output& b = outputs_[i];
      const bool bothStandard = a.path == "-" && b.path == "-";
      if (bothStandard || (a.path != "-" && b.path != "-" && Key(a.path) == Key(b.path))) {
        // Names that differ are both shown: a link hides which file it is.
        const std::string names =
            a.path == b.path ? "\"" + b.path + "\"" : "\"" + a.path + "\" and \"" + b.path + "\"";
        throw UsageError(prefix + OutputName(a.kind) + " and " + OutputName(b.kind) +
                         (bothStandard ? " cannot both go to standard output (-)"
                                       : " would be one file, " + names) +
                         " (see 'tallowin " + command_ + " --help')");
      }
    }
  }
  for (const Output& output : outputs_) {
    // As gzip does: binary data on a terminal garbles it and is lost.
    if (output.path == "-" && IsBinary(output.kind) && !force && StandardOutputIsTerminal()) {
      throw UsageError(prefix + "not writing " + OutputName(output.kind) +
                       ", which is binary data, to a terminal: give " +
                       NamedBy(command_, output.kind) +
                       " or a pipe (--force writes it there all the same)");
    }
  }
  std::vector<tape::FileId> inputs;
  for (const std::string& source : sources) {
    if (const auto id = IdOf(source)) inputs.push_back(*id);
  }
  using Action = tape::FileError::Action;
  for (const Output& output : outputs_) {
    if (output.path == "-") continue;
    CheckExtension(output);
    // Where its links lead (a loop is refused here); a dangling link is written through, and
    // the file is made there.
    const std::string file = tape::LinkTarget(output.path);
    struct stat st;
    if (::stat(output.path.c_str(), &st) == 0) {
      for (const tape::FileId& input : inputs) {
        if (input == tape::FileId{st.st_dev, st.st_ino}) {
          throw tape::FileError(Action::Create, output.path, "It is the same file as the source");
        }
      }
      if (S_ISDIR(st.st_mode)) throw tape::FileError(Action::Create, output.path, EISDIR);
      // Devices and pipes are written as they are: there is nothing in them to keep.
      if (!S_ISREG(st.st_mode)) continue;
      if (!force) {
        throw tape::Error("Not replacing \"" + tape::AbsolutePath(output.path) +
                          "\", which exists: --force (-f) replaces it");
      }
      if (::access(output.path.c_str(), W_OK) != 0) {
        throw tape::FileError(Action::Create, output.path, errno);
      }
      continue;
    }
    if (errno != ENOENT) throw tape::FileError(Action::Create, output.path, errno);
    const std::string folder = FolderOf(file);
    struct stat in;
    if (::stat(folder.c_str(), &in) != 0) throw tape::FileError(Action::Create, output.path, errno);
    if (!S_ISDIR(in.st_mode)) throw tape::FileError(Action::Create, output.path, ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      throw tape::FileError(Action::Create, output.path, errno);
    }
  }
}

}  // namespace cli
