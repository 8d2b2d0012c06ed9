// What the window asks of the desktop that a test cannot click through: the file dialogs, the
// modal message boxes, and the lines for the script that started it. The window gets them as
// functions, so tests replace them and see exactly what would have been asked.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "FormView.h"

class QWidget;

namespace app {

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
  FileDialogRequest() = default;
  FileDialogRequest(FileDialogKind kind, QString presetName, QString filter, QString defaultSuffix,
                    QString folder = QString())
      : kind(kind),
        presetName(std::move(presetName)),
        filter(std::move(filter)),
        defaultSuffix(std::move(defaultSuffix)),
        folder(std::move(folder)) {}

  FileDialogKind kind = FileDialogKind::Open;
  QString presetName;     // the field's text, as it stands
  QString filter;         // one entry, "Description (*.ext)"
  QString defaultSuffix;  // added to a name saved without one; empty for opening
  QString folder;         // where the dialog opens; empty: where the preset name says

  bool operator==(const FileDialogRequest&) const = default;
};

struct MessageBoxRequest {
  MessageBoxRequest() = default;
  MessageBoxRequest(QMessageBox::Icon icon, QString caption, QString text,
                    QString details = QString())
      : icon(icon),
        caption(std::move(caption)),
        text(std::move(text)),
        details(std::move(details)) {}

  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString caption;
  QString text;
  QString details;  // behind the box's "Show Details..." button, scrollable; empty for none

  bool operator==(const MessageBoxRequest&) const = default;
};

struct WindowServices {
  // The chosen file's full path, or nothing when the user cancelled.
  std::function<std::optional<QString>(QWidget* parent, const FileDialogRequest&)> chooseFile;
  // Returns when the user has dismissed the box.
  std::function<void(QWidget* parent, const MessageBoxRequest&)> showMessage;
  // Writes the line and a line end; throws when it cannot.
  std::function<void(OutputStream stream, const std::string& line)> printLine;
};

// A message box is at least this wide, so that a window manager shows its caption whole in the
// title bar beside its buttons.
int MessageBoxMinimumWidth(const QString& caption);

// The system's file dialogs, Qt's message boxes, and the process's standard output and error.
WindowServices DesktopWindowServices();

}  // namespace app
