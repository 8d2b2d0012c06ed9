// The two things the window asks of the desktop that a test cannot click through: the file
// dialogs and the modal message boxes. The window gets them as functions, so tests replace them
// and see exactly what would have been asked.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace app {

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  QString presetName;     // the field's text, as it stands
  QString filter;         // one entry, "Description (*.ext)"
  QString defaultSuffix;  // added to a name saved without one; empty for opening

  bool operator==(const FileDialogRequest&) const = default;
};

struct MessageBoxRequest {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString caption;
  QString text;

  bool operator==(const MessageBoxRequest&) const = default;
};

struct WindowServices {
  // The chosen file's full path, or nothing when the user cancelled.
  std::function<std::optional<QString>(QWidget* parent, const FileDialogRequest&)> chooseFile;
  // Returns when the user has dismissed the box.
  std::function<void(QWidget* parent, const MessageBoxRequest&)> showMessage;
};

// The system's file dialogs and Qt's message boxes.
WindowServices DesktopWindowServices();

}  // namespace app
