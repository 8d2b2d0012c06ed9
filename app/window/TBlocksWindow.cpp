/*
 * Shows a recording's blocks along a time line that can be zoomed and panned, with a line of text
 * for what is pointed at or chosen, and saves the picture to a file. The picture widget holds the
 * visible span and turns mouse, wheel and pinch input either into a new span, which goes through
 * SetView, or into the pointed signal. The window answers that signal by setting the text and
 * handing the mark back to the picture. It also takes the keys and remembers the chosen item, to
 * which text and mark return when the pointer is over nothing.
 */
#include "TBlocksWindow.h"

#include <QBoxLayout>
#include <QCursor>
#include <QFileInfo>
#include <QGestureEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <utility>

#include "PictureDrawing.h"

namespace app {
namespace {

// Stands for "no hit" where the pointed signal carries a hit's kind as an int, so it must differ
// from the values of Hit::Kind.
constexpr int kNothing = -1;
constexpr QSize kStartSize(900, 320);
constexpr QSize kLeastPictureSize(240, 100);
constexpr double kMostOfTheScreen = 0.9;
// Room for the window manager's title bar, not known before the window is shown.
constexpr int kTitleAllowance = 32;
const QString kHint = QStringLiteral(
    "Point at a block, or step with \u2190 \u2192 Home End, to see its line. Zoom with the "
    "wheel or + \u2212 (0: all), pan by dragging or Page Up/Down.");
// A wheel's notch, the zoom of one notch, and the share of the view one notch pans sideways.
constexpr double kWheelNotch = 120;
constexpr double kWheelZoom = 1.25;
constexpr double kWheelPan = 0.1;
// + and - zoom by this, Shift with an arrow pans by this share of the view.
constexpr double kKeyZoom = 2;
constexpr double kKeyPan = 0.25;
// A block revealed from the keyboard keeps this share of the view from its edge.
constexpr double kRevealMargin = 0.05;
// A press that moves this many pixels pans instead of clicking.
constexpr double kDragDistance = 4;
const QString kPngFilter = QStringLiteral("PNG image (*.png)");

}  // namespace

TPictureView::TPictureView(const picture::PictureInput& input, QWidget* parent)
    : QWidget(parent), input_(input) {
  // Without tracking, move events come only while a button is held, and hovering would point at
  // nothing.
  setMouseTracking(true);
  setMinimumSize(kLeastPictureSize);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Reached by Tab and focused when the window opens, so that its keys work at once.
  setFocusPolicy(Qt::StrongFocus);
  grabGesture(Qt::PinchGesture);
  // A layout made without a view starts on the whole recording, which ShowWhole relies on too.
  // Only times are read from it, so the 1 by 1 size does not matter.
  view_ = picture::PictureLayout(input_, 1, 1).View();
}

// Built anew for each use from the current size and view, so a resize needs no handling. A run's
// index has meaning only within one such layout, as zooming regroups the blocks; block and stretch
// indexes refer to the recording and stay valid.
picture::PictureLayout TPictureView::Layout() const {
  return picture::PictureLayout(input_, width(), height(), view_);
}

std::optional<picture::Hit> TPictureView::HitAt(const QPointF& point) const {
  return Layout().HitAt(point.x(), point.y());
}

void TPictureView::SetMarked(std::optional<picture::Hit> hit) {
  // Mouse moves within one block arrive here again and again; only a change is worth a repaint.
  if (hit == marked_) return;
  marked_ = hit;
  update();
}

// The one place where the span changes after construction, so its limits hold for zooming, panning
// and revealing alike. The length is limited first and the start then moved to fit: in a 100 s
// recording, 90 to 130 s becomes 60 to 100 s, if kLeastViewSeconds allows 40 s.
void TPictureView::SetView(picture::Span view) {
  const double whole = picture::PictureLayout(input_, 1, 1).WholeSeconds();
  // The lower bound is itself capped by the whole length, since std::clamp needs its low bound not
  // above its high one, even for a very short recording.
  const double length =
      std::clamp(view.endSeconds - view.startSeconds, std::min(kLeastViewSeconds, whole), whole);
  const double start = std::clamp(view.startSeconds, 0.0, whole - length);
  const picture::Span kept{start, start + length};
  if (kept.startSeconds == view_.startSeconds && kept.endSeconds == view_.endSeconds) return;
  view_ = kept;
  update();
  // The picture has moved under a pointer that may be standing still, so what it points at is
  // worked out again.
  PointAgain();
}

void TPictureView::ZoomBy(double factor, double aboutSeconds) {
  // Written so that NaN is refused as well as zero and negatives, which would give an endless or
  // reversed span. A strong native pinch can bring 1 + value down to zero or below.
  if (!(factor > 0)) return;
  const double length = view_.endSeconds - view_.startSeconds;
  // The point zoomed about keeps its share of the view. With 0 to 100 s shown, a factor of 2 about
  // 25 s gives a share of 0.25, a length of 50 and a start of 12.5, so 25 s still lies a quarter
  // of the way in.
  const double share = (aboutSeconds - view_.startSeconds) / length;
  const double newLength = length / factor;
  const double start = aboutSeconds - share * newLength;
  SetView({start, start + newLength});
}

void TPictureView::PanBy(double shareOfView) {
  const double shift = shareOfView * (view_.endSeconds - view_.startSeconds);
  SetView({view_.startSeconds + shift, view_.endSeconds + shift});
}

void TPictureView::ShowWhole() {
  SetView(picture::PictureLayout(input_, 1, 1).View());
}

// Moves the view no further than needed and leaves its length alone. With 0 to 100 s shown the
// margin is 5 s: a block from 97 to 99 s gives a start of 99 + 5 - 100 = 4. A block longer than 90
// s is centred instead, as it cannot keep both margins, and one already well inside moves nothing.
void TPictureView::Reveal(double startSeconds, double endSeconds) {
  const double length = view_.endSeconds - view_.startSeconds;
  const double margin = length * kRevealMargin;
  double start = view_.startSeconds;
  if (endSeconds - startSeconds > length - 2 * margin) {
    start = (startSeconds + endSeconds - length) / 2;
  } else if (startSeconds < view_.startSeconds + margin) {
    start = startSeconds - margin;
  } else if (endSeconds > view_.endSeconds - margin) {
    start = endSeconds + margin - length;
  }
  SetView({start, start + length});
}

void TPictureView::PointAgain() {
  // With the pointer elsewhere, a view changed from the keyboard must not disturb the line and
  // mark.
  if (!underMouse()) return;
  const auto hit = HitAt(mapFromGlobal(QCursor::pos().toPointF()));
  emit pointed(hit ? static_cast<int>(hit->kind) : kNothing, hit ? int(hit->index) : 0, false);
}

bool TPictureView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    // A touchpad's pinch, where the platform gives it: the scale changed by value since the
    // last event.
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      ZoomBy(1 + gesture->value(), Layout().SecondsOfX(gesture->position().x()));
      return true;
    }
  }
  if (event->type() == QEvent::Gesture) {
    Pinched(static_cast<QGestureEvent*>(event));
    return true;
  }
  return QWidget::event(event);
}

void TPictureView::Pinched(QGestureEvent* event) {
  // A touch screen's pinch.
  auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture));
  // A gesture event may carry other gestures without a pinch among them.
  if (pinch == nullptr) return;
  if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
    // The pinch gives its centre in screen coordinates, while the layout works in the widget's
    // own. The factor is the change since the last step, not the total, so it can be applied to
    // the current view each time.
    const QPointF centre = mapFromGlobal(pinch->centerPoint());
    ZoomBy(pinch->scaleFactor(), Layout().SecondsOfX(centre.x()));
  }
  event->accept(pinch);
}

void TPictureView::paintEvent(QPaintEvent*) {
  const picture::PictureLayout layout = Layout();
  const qreal scale = devicePixelRatioF();
  // Sized in device pixels, so that the drawing stays sharp on scaled screens: 900 wide at 1.25
  // makes 1125 pixels. Rounding up keeps a fractional size from leaving a strip uncovered. The
  // ratio set after drawing brings the image back to the widget's size.
  QImage image(static_cast<int>(std::ceil(width() * scale)),
               static_cast<int>(std::ceil(height() * scale)), QImage::Format_ARGB32_Premultiplied);
  picture::DrawPicture(input_, layout, image.bits(), static_cast<int>(image.bytesPerLine()), scale);
  image.setDevicePixelRatio(scale);
  QPainter painter(this);
  painter.drawImage(0, 0, image);
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one past the rectangle's width and height, so without the -1 its
    // right and bottom edges would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (!marked_) return;
  // The span pointed at, outlined in the rows and over the level.
  picture::Box box;
  switch (marked_->kind) {
    case picture::Hit::Kind::Block:
      box = layout.BlockBox(marked_->index);
      break;
    case picture::Hit::Kind::Unread:
      box = layout.UnreadBox(marked_->index);
      break;
    case picture::Hit::Kind::Run:
      // The mark may have been set under another view, whose layout had more runs than this one.
      if (marked_->index >= layout.Runs().size()) return;
      box = layout.Runs()[marked_->index].box;
      break;
  }
  const picture::Box& level = layout.LevelArea();
  painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  // The outline reaches from 2 above the mark row to 1 below the level area, and 1 beyond the span
  // on either side, so even a very narrow block gets a visible frame.
  painter.drawRect(QRectF(box.left - 1, layout.MarkRow().top - 2, box.width + 2,
                          level.top + level.height - layout.MarkRow().top + 3));
}

void TPictureView::mouseMoveEvent(QMouseEvent* event) {
  if (pressedAt_ && (event->buttons() & Qt::LeftButton)) {
    const QPointF moved = event->position() - *pressedAt_;
    // Until the threshold is reached pressedAt_ stays at the press, so a shaky click still counts
    // as a click and the first pan makes up the whole distance.
    if (!dragging_ && moved.manhattanLength() >= kDragDistance) {
      dragging_ = true;
      setCursor(Qt::ClosedHandCursor);
    }
    if (dragging_) {
      const picture::PictureLayout layout = Layout();
      // Negative because the content follows the pointer: dragging 90 pixels to the right over a
      // row 900 wide shows a tenth of the view earlier. The position is then taken as the new
      // origin, so the next event pans only by what was added.
      PanBy(-moved.x() / layout.BlockRow().width);
      pressedAt_ = event->position();
      return;
    }
  }
  const auto hit = HitAt(event->position());
  emit pointed(hit ? static_cast<int>(hit->kind) : kNothing, hit ? int(hit->index) : 0, false);
}

void TPictureView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressedAt_ = event->position();
  dragging_ = false;
}

void TPictureView::mouseReleaseEvent(QMouseEvent* event) {
  // A release counts only after a press that began in this widget.
  if (event->button() != Qt::LeftButton || !pressedAt_) return;
  // Kept aside because the state is cleared before the signal goes out. A drag ends here without a
  // click, so panning never changes what is chosen.
  const bool dragged = dragging_;
  pressedAt_.reset();
  dragging_ = false;
  unsetCursor();
  if (dragged) return;
  const auto hit = HitAt(event->position());
  emit pointed(hit ? static_cast<int>(hit->kind) : kNothing, hit ? int(hit->index) : 0, true);
}

void TPictureView::wheelEvent(QWheelEvent* event) {
  const QPoint turned = event->angleDelta();
  // Shift makes an ordinary wheel pan; a wheel or touchpad that turns sideways pans without it.
  const bool sideways = (event->modifiers() & Qt::ShiftModifier) || turned.x() != 0;
  if (sideways) {
    const int amount = turned.x() != 0 ? turned.x() : turned.y();
    PanBy(-amount / kWheelNotch * kWheelPan);
  } else {
    // The power makes the zoom independent of how finely the wheel reports: two half notches of 60
    // multiply to the same 1.25 as one of 120, and turning back undoes it.
    ZoomBy(std::pow(kWheelZoom, turned.y() / kWheelNotch),
           Layout().SecondsOfX(event->position().x()));
  }
  event->accept();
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
  picture_->setAccessibleName(QStringLiteral("Picture of the recording's blocks"));
  line_ = new QLabel(kHint, this);
  line_->setObjectName(QStringLiteral("BlockLine"));
  // Otherwise the label might take characters in a line, such as those of a block's name, for
  // markup.
  line_->setTextFormat(Qt::PlainText);
  line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Wrapped rather than widening the window past the screen.
  line_->setWordWrap(true);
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
  picture_->setFocus();
  // Within the screen, whatever its size and scale, beside the main window where there is room.
  const QRect free = (parent != nullptr ? parent->screen() : screen())->availableGeometry();
  // On a screen with 800 x 600 free, nine tenths is 720 x 540, so the window opens at 720 x 320.
  resize(kStartSize.boundedTo(free.size() * kMostOfTheScreen));
  const QPoint under = parent != nullptr ? parent->frameGeometry().bottomLeft() : free.topLeft();
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow, when the window and its title bar hardly fit; the window then sits at the top left
  // of the free area.
  move(std::clamp(under.x(), free.left(), std::max(free.left(), free.right() - width())),
       std::clamp(under.y(), free.top(),
                  std::max(free.top(), free.bottom() - height() - kTitleAllowance)));
}

QString TBlocksWindow::LineShown() const {
  return line_->text();
}

QString TBlocksWindow::LineOf(const picture::Hit& hit) const {
  if (hit.kind == picture::Hit::Kind::Run) {
    const picture::PictureLayout layout = picture_->Layout();
    // The run may be gone from the current layout; the line is then empty.
    if (hit.index >= layout.Runs().size()) return QString();
    const picture::BlockRun& run = layout.Runs()[hit.index];
    // How many of each state, in the states' order of the legend.
    std::array<std::size_t, picture::kMostSevere + 1> counts{};
    for (std::size_t i = run.first; i < run.first + run.count; ++i) {
      // The array is indexed by severity, so it needs kMostSevere + 1 places and Severity must
      // stay within 0 to kMostSevere.
      ++counts[std::size_t(picture::Severity(recording_.picture.blocks[i].state))];
    }
    QStringList parts;
    for (const picture::BlockState state :
         {picture::BlockState::Good, picture::BlockState::Repaired, picture::BlockState::Bad,
          picture::BlockState::Truncated}) {
      const std::size_t count = counts[std::size_t(picture::Severity(state))];
      if (count > 0) parts << QString::number(count) + ' ' + picture::StateName(state);
    }
    // Blocks are counted from 1 for the reader, as in the memo: a run with first 4 and count 3
    // reads "Blocks 5 to 7". States that do not occur are left out.
    return QStringLiteral("Blocks %1 to %2: %3; zoom in to tell them apart")
        .arg(run.first + 1)
        .arg(run.first + run.count)
        .arg(parts.join(QStringLiteral(", ")));
  }
  const auto& lines =
      hit.kind == picture::Hit::Kind::Block ? recording_.blockLines : recording_.unreadLines;
  return hit.index < lines.size() ? QString::fromStdString(lines[hit.index]) : QString();
}

// Hovering only borrows the line and mark, leaving chosen_ as it was; a click replaces chosen_.
void TBlocksWindow::Pointed(int kind, int index, bool clicked) {
  std::optional<picture::Hit> hit;
  if (kind != kNothing)
    hit = picture::Hit{static_cast<picture::Hit::Kind>(kind), std::size_t(index)};
  if (clicked) {
    // A click keeps its line while the pointer wanders off; a click on nothing lets it go. A
    // run clicked chooses its first block in the run's worst state, the one it is drawn for.
    if (hit && hit->kind == picture::Hit::Kind::Run) {
      const picture::PictureLayout layout = picture_->Layout();
      const picture::BlockRun& run = layout.Runs().at(hit->index);
      // The search relies on run.worst being the state of at least one block in the run; that is
      // what ends the loop.
      std::size_t worst = run.first;
      while (recording_.picture.blocks[worst].state != run.worst) ++worst;
      Choose(picture::Hit{picture::Hit::Kind::Block, worst});
    } else {
      Choose(hit);
    }
    return;
  }
  const std::optional<picture::Hit> shown = hit ? hit : chosen_;
  line_->setText(shown ? LineOf(*shown) : kHint);
  picture_->SetMarked(shown);
}

// Callers pass a block, a stretch or nothing, never a run, whose index would not survive the next
// zoom. ZoomCentre and StepBlock can therefore use the index directly on the recording.
void TBlocksWindow::Choose(std::optional<picture::Hit> hit) {
  chosen_ = hit;
  line_->setText(hit ? LineOf(*hit) : kHint);
  picture_->SetMarked(hit);
}

void TBlocksWindow::StepBlock(int step) {
  const auto& blocks = recording_.picture.blocks;
  if (blocks.empty()) return;
  const std::size_t last = blocks.size() - 1;
  // With nothing chosen, stepping right begins at the first block and stepping left at the last.
  // At either end the step stays put rather than wrapping round.
  std::size_t next = step > 0 ? 0 : last;
  if (chosen_ && chosen_->kind == picture::Hit::Kind::Block) {
    const std::size_t at = chosen_->index;
    next = step > 0 ? std::min(last, at + 1) : (at == 0 ? 0 : at - 1);
  } else if (chosen_ && chosen_->kind == picture::Hit::Kind::Unread) {
    // From a stretch, to the block after it or before it.
    const double at = recording_.picture.unread[chosen_->index].startSeconds;
    // Counts on the blocks being in order of time. With blocks starting at 0, 10 and 30 s and a
    // stretch at 20 s, following is 2: right goes to block 2, left to block 1. With no block after
    // the stretch, both directions give the last one.
    const auto after = std::find_if(blocks.begin(), blocks.end(),
                                    [at](const auto& block) { return block.startSeconds >= at; });
    const std::size_t following = std::size_t(after - blocks.begin());
    next = step > 0 ? std::min(last, following) : (following == 0 ? 0 : following - 1);
  }
  ChooseBlock(next);
}

void TBlocksWindow::ChooseBlock(std::size_t index) {
  const picture::BlockSpan& block = recording_.picture.blocks.at(index);
  // Must come before Choose: moving the view can make the picture signal what now lies under the
  // pointer, which would replace the chosen block's line and mark.
  picture_->Reveal(block.startSeconds, block.endSeconds);
  Choose(picture::Hit{picture::Hit::Kind::Block, index});
}

// The chosen item's middle is used only while in view. ZoomBy keeps its point at the same share of
// the view, so a point outside would stay outside and drag the view along with it.
double TBlocksWindow::ZoomCentre() const {
  const picture::Span view = picture_->View();
  if (chosen_ && chosen_->kind != picture::Hit::Kind::Run) {
    const picture::Span span =
        chosen_->kind == picture::Hit::Kind::Block
            ? picture::Span{recording_.picture.blocks[chosen_->index].startSeconds,
                            recording_.picture.blocks[chosen_->index].endSeconds}
            : recording_.picture.unread[chosen_->index];
    const double middle = (span.startSeconds + span.endSeconds) / 2;
    if (middle >= view.startSeconds && middle <= view.endSeconds) return middle;
  }
  return (view.startSeconds + view.endSeconds) / 2;
}

// The picture has focus at first but handles no keys itself, so they pass up to this window.
void TBlocksWindow::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
    case Qt::Key_Escape:
      close();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const int step = event->key() == Qt::Key_Left ? -1 : 1;
      if (shift) {
        picture_->PanBy(step * kKeyPan);
      } else {
        StepBlock(step);
      }
      return;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
      // ChooseBlock throws on an index out of range, and size() - 1 would wrap round for an empty
      // recording.
      if (!recording_.picture.blocks.empty()) {
        ChooseBlock(event->key() == Qt::Key_Home ? 0 : recording_.picture.blocks.size() - 1);
      }
      return;
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so this lets it work without Shift.
    case Qt::Key_Equal:
      picture_->ZoomBy(kKeyZoom, ZoomCentre());
      return;
    case Qt::Key_Minus:
      picture_->ZoomBy(1 / kKeyZoom, ZoomCentre());
      return;
    case Qt::Key_0:
      picture_->ShowWhole();
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      picture_->PanBy(event->key() == Qt::Key_PageUp ? -1 : 1);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void TBlocksWindow::SavePicture() {
  const FileDialogRequest request{FileDialogKind::Save, suggestedName_, kPngFilter,
                                  QStringLiteral("png"), QFileInfo(suggestedName_).absolutePath()};
  const auto chosen = services_.chooseFile(this, request);
  // Nothing was chosen, so nothing is written and the suggested name stays.
  if (!chosen) return;
  try {
    // As shown, zoomed as it is; a name typed with ".svg" gets the drawing as SVG.
    const std::string path = chosen->toStdString();
    // Drawn afresh from the recording at the widget's size rather than copied from the screen, so
    // the focus frame and the dashed mark are not in the file.
    picture::WritePicture(recording_.picture, path, picture::FileFormatForPath(path),
                          picture_->width(), picture_->height(), picture_->View());
    // Reached only when the write succeeded; after a failure the next dialog proposes the earlier
    // name again.
    suggestedName_ = *chosen;
  } catch (const std::exception& failure) {
    // The failure ends here in a message, since an exception must not leave a slot and pass
    // through Qt's event loop.
    services_.showMessage(this, {QMessageBox::Critical, QStringLiteral("Tallowin"),
                                 QString::fromStdString(failure.what())});
  }
}

}  // namespace app
