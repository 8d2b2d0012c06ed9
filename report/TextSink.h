// Where a report's text goes: a file, a terminal, the window's memo or a web page's buffer are
// all behind this, so that the reports know nothing of any of them.
#pragma once

#include <string>
#include <string_view>

namespace report {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Write(std::string_view text) = 0;
};

// Text kept in memory.
class StringSink : public TextSink {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace report
