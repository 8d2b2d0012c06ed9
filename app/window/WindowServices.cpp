#include "WindowServices.h"

#include <QFileDialog>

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
  if (!request.presetName.isEmpty()) dialog.selectFile(request.presetName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.first();
}

void ShowMessageBox(QWidget* parent, const MessageBoxRequest& request) {
  QMessageBox box(request.icon, request.caption, request.text, QMessageBox::Ok, parent);
  // A message quotes paths, which may hold anything that looks like markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

WindowServices DesktopWindowServices() {
  return {ChooseFileWithDialog, ShowMessageBox};
}

}  // namespace app
