#include "WindowServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <cstdio>
#include <stdexcept>

namespace app {
namespace {

std::optional<QString> ChooseFileWithDialog(QWidget* parent, const FileDialogRequest& request) {
  // No caption of ours: the dialog then carries the system's own "Open" or "Save" title.
  QFileDialog dialog(parent, QString(), QString(), request.filter);
  dialog.setAcceptMode(request.kind == FileDialogKind::Open ? QFileDialog::AcceptOpen
                                                            : QFileDialog::AcceptSave);
  // Any name is accepted, existing or not; the conversion is what finds out.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.folder.isEmpty()) dialog.setDirectory(request.folder);
  if (!request.presetName.isEmpty()) {
    // The dialog reads a relative name against its own folder, which is already that name's
    // folder: the name alone is given, else its folder would be taken twice.
    const QFileInfo preset(request.presetName);
    dialog.selectFile(preset.isAbsolute() || request.folder.isEmpty() ? request.presetName
                                                                      : preset.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.first();
}

void ShowMessageBox(QWidget* parent, const MessageBoxRequest& request) {
  QMessageBox box(request.icon, request.caption, request.text, QMessageBox::Ok, parent);
  // A message quotes paths, which may hold anything that looks like markup.
  box.setTextFormat(Qt::PlainText);
  // However long the list, it scrolls inside the details instead of making the box taller.
  if (!request.details.isEmpty()) box.setDetailedText(request.details);
  // A message box sizes itself to its text and ignores a minimum width; a spacer across its
  // grid is what widens it.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(MessageBoxMinimumWidth(request.caption), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.exec();
}

void PrintLineToStream(OutputStream stream, const std::string& line) {
  // Through C's streams, which the program shares with this module.
  std::FILE* file = stream == OutputStream::Err ? stderr : stdout;
  if (std::fputs(line.c_str(), file) < 0 || std::fputc('\n', file) == EOF ||
      std::fflush(file) != 0) {
    throw std::runtime_error(stream == OutputStream::Err ? "Cannot write to standard error"
                                                         : "Cannot write to standard output");
  }
}

}  // namespace

int MessageBoxMinimumWidth(const QString& caption) {
  // Title bars draw their caption in a bold face, often larger than the window's, beside an
  // icon and up to three buttons.
  QFont title = QApplication::font();
  title.setBold(true);
  if (title.pointSizeF() > 0) {
    title.setPointSizeF(title.pointSizeF() * 1.25);
  } else {
    title.setPixelSize(title.pixelSize() * 5 / 4);
  }
  return QFontMetrics(title).horizontalAdvance(caption) + 160;
}

WindowServices DesktopWindowServices() {
  return {ChooseFileWithDialog, ShowMessageBox, PrintLineToStream};
}

}  // namespace app
