#include "TBlocksWindow.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "PictureDrawing.h"

namespace app {
namespace {

constexpr int kNothing = -1;
constexpr QSize kStartSize(900, 320);
constexpr QSize kLeastPictureSize(240, 100);
constexpr double kMostOfTheScreen = 0.9;
// Room for the window manager's title bar, not known before the window is shown.
constexpr int kTitleAllowance = 32;
const QString kHint = QStringLiteral("Point at a block to see its line of the report.");
const QString kPngFilter = QStringLiteral("PNG image (*.png)");

}  // namespace

TPictureView::TPictureView(const picture::PictureInput& input, QWidget* parent)
    : QWidget(parent), input_(input) {
  setMouseTracking(true);
  setMinimumSize(kLeastPictureSize);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

std::optional<picture::Hit> TPictureView::HitAt(const QPointF& point) const {
  const picture::PictureLayout layout(input_, width(), height());
  return layout.HitAt(point.x(), point.y());
}

void TPictureView::SetMarked(std::optional<picture::Hit> hit) {
  if (hit == marked_) return;
  marked_ = hit;
  update();
}

void TPictureView::paintEvent(QPaintEvent*) {
  const picture::PictureLayout layout(input_, width(), height());
  const qreal scale = devicePixelRatioF();
  QImage image(static_cast<int>(std::ceil(width() * scale)),
               static_cast<int>(std::ceil(height() * scale)), QImage::Format_ARGB32_Premultiplied);
  picture::DrawPicture(input_, layout, image.bits(), static_cast<int>(image.bytesPerLine()), scale);
  image.setDevicePixelRatio(scale);
  QPainter painter(this);
  painter.drawImage(0, 0, image);
  if (!marked_) return;
  // The span pointed at, outlined in the rows and over the level.
  const picture::Box box = marked_->kind == picture::Hit::Kind::Block
                               ? layout.BlockBox(marked_->index)
                               : layout.UnreadBox(marked_->index);
  const picture::Box& level = layout.LevelArea();
  painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(box.left - 1, layout.BlockRow().top - 2, box.width + 2,
                          level.top + level.height - layout.BlockRow().top + 3));
}

void TPictureView::mouseMoveEvent(QMouseEvent* event) {
  const auto hit = HitAt(event->position());
  emit pointed(hit ? static_cast<int>(hit->kind) : kNothing, hit ? int(hit->index) : 0, false);
}

void TPictureView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto hit = HitAt(event->position());
  emit pointed(hit ? static_cast<int>(hit->kind) : kNothing, hit ? int(hit->index) : 0, true);
}

void TPictureView::leaveEvent(QEvent*) {
  emit pointed(kNothing, 0, false);
}

TBlocksWindow::TBlocksWindow(RecordingPictureView recording, QString suggestedName,
                             WindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window),
      recording_(std::move(recording)),
      suggestedName_(std::move(suggestedName)),
      services_(std::move(services)) {
  setObjectName(QStringLiteral("BlocksWindow"));
  setWindowTitle(QStringLiteral("Blocks of ") + QFileInfo(suggestedName_).completeBaseName());
  picture_ = new TPictureView(recording_.picture, this);
  picture_->setObjectName(QStringLiteral("Picture"));
  line_ = new QLabel(kHint, this);
  line_->setObjectName(QStringLiteral("BlockLine"));
  line_->setTextFormat(Qt::PlainText);
  line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  save_ = new QPushButton(QStringLiteral("Save picture"), this);
  save_->setObjectName(QStringLiteral("SavePicture"));
  save_->setAutoDefault(false);

  auto* below = new QHBoxLayout;
  below->addWidget(line_, 1);
  below->addWidget(save_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(picture_, 1);
  layout->addLayout(below);

  connect(picture_, &TPictureView::pointed, this, &TBlocksWindow::Pointed);
  connect(save_, &QPushButton::clicked, this, &TBlocksWindow::SavePicture);
  // Within the screen, whatever its size and scale, beside the main window where there is room.
  const QRect free = (parent != nullptr ? parent->screen() : screen())->availableGeometry();
  resize(kStartSize.boundedTo(free.size() * kMostOfTheScreen));
  const QPoint under = parent != nullptr ? parent->frameGeometry().bottomLeft() : free.topLeft();
  move(std::clamp(under.x(), free.left(), std::max(free.left(), free.right() - width())),
       std::clamp(under.y(), free.top(),
                  std::max(free.top(), free.bottom() - height() - kTitleAllowance)));
}

QString TBlocksWindow::LineShown() const {
  return line_->text();
}

QString TBlocksWindow::LineOf(const picture::Hit& hit) const {
  const auto& lines =
      hit.kind == picture::Hit::Kind::Block ? recording_.blockLines : recording_.unreadLines;
  return hit.index < lines.size() ? QString::fromStdString(lines[hit.index]) : QString();
}

void TBlocksWindow::Pointed(int kind, int index, bool clicked) {
  std::optional<picture::Hit> hit;
  if (kind != kNothing)
    hit = picture::Hit{static_cast<picture::Hit::Kind>(kind), std::size_t(index)};
  // A click keeps its line while the pointer wanders off; a click on nothing lets it go.
  if (clicked) chosen_ = hit;
  const std::optional<picture::Hit> shown = hit ? hit : chosen_;
  line_->setText(shown ? LineOf(*shown) : kHint);
  picture_->SetMarked(shown);
}

void TBlocksWindow::SavePicture() {
  const FileDialogRequest request{FileDialogKind::Save, suggestedName_, kPngFilter,
                                  QStringLiteral("png"), QFileInfo(suggestedName_).absolutePath()};
  const auto chosen = services_.chooseFile(this, request);
  if (!chosen) return;
  try {
    // As shown; a name typed with ".svg" gets the drawing as SVG.
    const std::string path = chosen->toStdString();
    picture::WritePicture(recording_.picture, path, picture::FileFormatForPath(path),
                          picture_->width(), picture_->height());
    suggestedName_ = *chosen;
  } catch (const std::exception& failure) {
    services_.showMessage(this, {QMessageBox::Critical, QStringLiteral("Tallowin"),
                                 QString::fromStdString(failure.what())});
  }
}

}  // namespace app
