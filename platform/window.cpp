#include "platform/window.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QVBoxLayout>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QThread>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QValidator>
#include <QWheelEvent>

#if defined(__SANITIZE_THREAD__)
#define QUENDREL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUENDREL_THREAD_SANITIZER 1
#endif
#endif
#if QUENDREL_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unistd.h>

#include "platform/message_box.h"
#include "platform/sanitizer_build.h"
#include "platform/surface.h"

namespace platform {

namespace {

class ClientWidget;

// Only the window thread touches these.
std::set<Window*> liveWindows;
std::unique_ptr<QApplication> application;

QString withMnemonic(const char* text) {
  QString s = QString::fromUtf8(text);
  s.replace('&', "&&");
  s.replace('~', '&');
  return s;
}

// Qt's event queue is not built with the thread sanitizer, which therefore cannot see that
// posting an event hands it over to the window thread: the hand-over is told to it directly.
#if QUENDREL_THREAD_SANITIZER
void announceHandOver(const void* event) { __tsan_release(const_cast<void*>(event)); }
void announceTakeOver(const void* event) { __tsan_acquire(const_cast<void*>(event)); }
#else
void announceHandOver(const void*) {}
void announceTakeOver(const void*) {}
#endif

// A call queued to the window thread, posted as an event: the queue owns it and the window thread
// deletes it, so nothing of the call is touched by the poster once it is posted.
class CallEvent : public QEvent {
 public:
  explicit CallEvent(std::function<void()> call) : QEvent(type()), fn(std::move(call)) {}
  static QEvent::Type type() {
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
  }
  std::function<void()> fn;
};

class CallReceiver : public QObject {
 protected:
  bool event(QEvent* e) override {
    announceTakeOver(e);
    if (e->type() != CallEvent::type()) return QObject::event(e);
    static_cast<CallEvent*>(e)->fn();
    return true;
  }
};

// Made with the application, on the window thread.
std::unique_ptr<CallReceiver> callReceiver;

// Runs fn on the window thread; a call from another thread is queued.
void onWindowThread(std::function<void()> fn) {
  if (!QCoreApplication::instance()) return;
  if (!callReceiver) {
    // An application made without initWindowSystem (a test's): queued on the application object.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
    return;
  }
  auto* event = new CallEvent(std::move(fn));
  announceHandOver(event);
  QCoreApplication::postEvent(callReceiver.get(), event);
}

}  // namespace

struct Window {
  QWidget* widget = nullptr;     // the client, or the dialog
  QMainWindow* frame = nullptr;  // the main window's frame
  WindowProc proc = nullptr;
  std::unique_ptr<Surface> paint;
  bool painting = false;
  // Dialogs only.
  bool isDialog = false;
  bool dismissed = false;
  int result = DID_CANCEL;
  std::map<int, QWidget*> controls;
  std::map<int, std::vector<QString>> spinValues;
  std::set<int> latin1Controls;  // their text is Latin-1 to the program
  // The main window's menu items by id, those with a mark in menu order, and where marks come from.
  std::map<int, QAction*> menuActions;
  std::vector<QAction*> markedActions;
  std::function<bool(int)> menuMarks;
  int wheelDelta = 0;  // a wheel's turn not yet a whole notch
};

namespace {

int upY(const QWidget* w, int qtY) { return w->height() - 1 - qtY; }

class ClientWidget : public QWidget {
 public:
  ClientWidget(Window* window, QWidget* parent) : QWidget(parent), window_(window) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A drag of the frame's edge resizes many times a second: the procedure hears of the size
    // once it has rested, so that one map is drawn for it, not one for every step.
    sizeSettled_.setSingleShot(true);
    sizeSettled_.setInterval(SIZE_SETTLE_MS);
    QObject::connect(&sizeSettled_, &QTimer::timeout, this, [this] {
      if (liveWindows.count(window_)) window_->proc(window_, WM_SIZE, 0, makeParam(width(), height()));
    });
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    // Child windows keep their distance from the lower-left corner.
    const int grown = e->size().height() - e->oldSize().height();
    if (e->oldSize().isValid() && grown != 0) {
      for (QObject* child : children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) w->move(w->x(), w->y() + grown);
      }
    }
    sizeSettled_.start();
  }
  void paintEvent(QPaintEvent*) override {
    Window* w = window_;
    // At the widget's device pels, so that the painter below draws the image without rescaling.
    const int scale = std::max(1, qRound(devicePixelRatioF()));
    if (!w->paint || w->paint->width() != width() || w->paint->height() != height() || w->paint->scale() != scale) {
      w->paint = std::make_unique<Surface>(std::max(1, width()), std::max(1, height()), scale);
    }
    {
      std::lock_guard lock(w->paint->mutex());
      w->paint->image().fill(palette().color(QPalette::Window));
    }
    w->painting = true;
    w->proc(w, WM_PAINT, 0, 0);
    w->painting = false;
    QPainter painter(this);
    std::lock_guard lock(w->paint->mutex());
    painter.drawImage(0, 0, w->paint->image());
    if (w->frame == nullptr) {
      // The map window's border.
      painter.setPen(Qt::black);
      painter.drawRect(0, 0, width() - 1, height() - 1);
    }
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (e->isAutoRepeat()) return;
    unsigned vk = 0;
    switch (e->key()) {
      case Qt::Key_Up: vk = VK_UP; break;
      case Qt::Key_Down: vk = VK_DOWN; break;
      case Qt::Key_Left: vk = VK_LEFT; break;
      case Qt::Key_Right: vk = VK_RIGHT; break;
      default: return;
    }
    window_->proc(window_, WM_CHAR, makeParam(KC_VIRTUALKEY | KC_KEYUP, 0), makeParam(0, static_cast<int>(vk)));
  }
  // Over the main window's map, a wheel's notch away from the user is the Up arrow, one towards
  // the user the Down arrow; a fine wheel's turns add up to notches.
  void wheelEvent(QWheelEvent* e) override {
    if (window_->frame == nullptr) {
      e->ignore();
      return;
    }
    constexpr int NOTCH = 120;
    window_->wheelDelta += e->angleDelta().y();
    while (window_->wheelDelta >= NOTCH || window_->wheelDelta <= -NOTCH) {
      const bool up = window_->wheelDelta > 0;
      window_->wheelDelta += up ? -NOTCH : NOTCH;
      window_->proc(window_, WM_CHAR, makeParam(KC_VIRTUALKEY | KC_KEYUP, 0),
                    makeParam(0, static_cast<int>(up ? VK_UP : VK_DOWN)));
    }
    e->accept();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    window_->proc(window_, WM_BUTTON1DOWN, makeParam(p.x(), upY(this, p.y())), 0);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    window_->proc(window_, WM_MOUSEMOVE, makeParam(p.x(), upY(this, p.y())), 0);
  }

 private:
  static constexpr int SIZE_SETTLE_MS = 150;
  Window* window_;
  QTimer sizeSettled_;
};

std::unique_ptr<Window> mainClient;
std::vector<std::unique_ptr<Window>> ownedWindows;

Window* adopt(std::unique_ptr<Window> w) {
  Window* raw = w.get();
  liveWindows.insert(raw);
  ownedWindows.push_back(std::move(w));
  return raw;
}

void release(Window* w) {
  liveWindows.erase(w);
  for (auto it = ownedWindows.begin(); it != ownedWindows.end(); ++it) {
    if (it->get() == w) {
      ownedWindows.erase(it);
      return;
    }
  }
}

// Message boxes when a display exists: shown modally on the window thread; a worker's box is
// queued there and its caller waits for done.
// A text too long for a box that fits on the screen (the sources of every drive): a window of
// its own that scrolls, at most most of the screen's height.
constexpr int LONG_TEXT_LINES = 24;

void showLongTextNow(const std::string& text, const std::string& title, QWidget* owner) {
  QDialog dialog(owner);
  dialog.setWindowTitle(QString::fromStdString(title));
  auto* layout = new QVBoxLayout(&dialog);
  auto* view = new QPlainTextEdit(&dialog);
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  view->setPlainText(QString::fromStdString(text));
  layout->addWidget(view);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  const QRect avail = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                         : QRect(0, 0, 800, 600);
  dialog.resize(std::min(720, avail.width() * 9 / 10), std::min(640, avail.height() * 8 / 10));
  dialog.exec();
}

void showBoxNow(const std::string& text, const std::string& title, unsigned style, const MessageBoxDone& done) {
  if (std::count(text.begin(), text.end(), '\n') >= LONG_TEXT_LINES) {
    showLongTextNow(text, title, mainClient ? mainClient->frame : nullptr);
    done(MBID_OK);
    return;
  }
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  if ((style & 0x00f0) == MB_ERROR) icon = QMessageBox::Critical;
  else if ((style & 0x00f0) == MB_INFORMATION) icon = QMessageBox::Information;
  QWidget* owner = mainClient ? mainClient->frame : nullptr;
  QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok, owner);
  box.exec();
  done(MBID_OK);
}

void showMessageBox(const std::string& text, const std::string& title, unsigned style, MessageBoxDone done) {
  if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
    showBoxNow(text, title, style, done);
    return;
  }
  onWindowThread([text, title, style, done = std::move(done)] { showBoxNow(text, title, style, done); });
}

}  // namespace

void initWindowSystem(int& argc, char** argv) {
  if (application) return;
  application = std::make_unique<QApplication>(argc, argv);
  callReceiver = std::make_unique<CallReceiver>();
  // The application must go before Qt's own globals do.
  std::atexit([] {
    callReceiver.reset();
    application.reset();
  });
  if (hasDisplay()) setMessageBoxShower(showMessageBox);
}

bool hasDisplay() {
  return QGuiApplication::instance() && QGuiApplication::platformName() != QLatin1String("offscreen") &&
         QGuiApplication::platformName() != QLatin1String("minimal");
}

int displayScale() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return 1;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? std::max(1, qRound(screen->devicePixelRatio())) : 1;
}

WindowPlacement placementOnScreen(const std::optional<WindowPlacement>& saved, const WindowPlacement& available,
                                  int preferredWidth, int preferredHeight, int frameExtraWidth, int frameExtraHeight) {
  const int roomWidth = std::max(1, available.width - frameExtraWidth);
  const int roomHeight = std::max(1, available.height - frameExtraHeight);
  WindowPlacement p;
  if (saved && saved->width > 0 && saved->height > 0) {
    p = *saved;
    p.width = std::min(p.width, roomWidth);
    p.height = std::min(p.height, roomHeight);
    const int frameWidth = p.width + frameExtraWidth;
    const int frameHeight = p.height + frameExtraHeight;
    p.x = std::clamp(p.x, available.x, std::max(available.x, available.x + available.width - frameWidth));
    p.y = std::clamp(p.y, available.y, std::max(available.y, available.y + available.height - frameHeight));
    return p;
  }
  p.width = std::min(preferredWidth, roomWidth);
  p.height = std::min(preferredHeight, roomHeight);
  p.x = available.x + (available.width - (p.width + frameExtraWidth)) / 2;
  p.y = available.y + (available.height - (p.height + frameExtraHeight)) / 2;
  return p;
}

namespace {

// What a window manager's frame adds around a window's own area before the frame is known: a
// title bar and thin borders. Once shown, the frame's real extra is used.
constexpr int GUESSED_DECORATION_WIDTH = 8;
constexpr int GUESSED_DECORATION_HEIGHT = 36;

void placeMainFrame(QMainWindow* frame, const std::optional<WindowPlacement>& saved, int preferredWidth,
                    int preferredHeight) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, preferredWidth, preferredHeight);
  const WindowPlacement area{avail.x(), avail.y(), avail.width(), avail.height(), false};
  // The frame's own extra: the menu bar, which is inside the QMainWindow but not in the client.
  const int menuHeight = frame->menuBar() ? frame->menuBar()->sizeHint().height() : 0;
  std::optional<WindowPlacement> wanted = saved;
  if (wanted) wanted->height += menuHeight;
  const WindowPlacement p = placementOnScreen(wanted, area, preferredWidth, preferredHeight + menuHeight,
                                              GUESSED_DECORATION_WIDTH, GUESSED_DECORATION_HEIGHT);
  frame->resize(p.width, p.height);
  frame->move(p.x, p.y);
  if (p.maximized) {
    frame->showMaximized();
  } else {
    frame->show();
  }
  // The window manager has put its frame around the window by now: where the frame turned out
  // larger than guessed, the window is moved (and shrunk) until it is wholly on the screen.
  QTimer::singleShot(200, frame, [frame, area] {
    if (frame->isMaximized() || frame->isFullScreen()) return;
    const QRect outer = frame->frameGeometry();
    const QRect inner = frame->geometry();
    const int extraWidth = outer.width() - inner.width();
    const int extraHeight = outer.height() - inner.height();
    const WindowPlacement now{outer.x(), outer.y(), inner.width(), inner.height(), false};
    const WindowPlacement fitted = placementOnScreen(now, area, now.width, now.height, extraWidth, extraHeight);
    if (fitted == now) return;
    frame->resize(fitted.width, fitted.height);
    frame->move(fitted.x, fitted.y);
  });
}

int actionId(const Window* w, const QAction* action) {
  for (const auto& [id, a] : w->menuActions)
    if (a == action) return id;
  return 0;
}

// What opening the menu does first: its marked items take their marks from the program's state.
void refreshMenuMarks(Window* w, QMenu* menu) {
  if (!liveWindows.count(w) || !w->menuMarks) return;
  for (QAction* action : menu->actions())
    if (action->isCheckable()) action->setChecked(w->menuMarks(actionId(w, action)));
}

// The menu that holds the item, asked to show its marks as it is about to open.
void openMenuOf(QAction* action) {
  for (QObject* parent = action->parent(); parent; parent = parent->parent()) {
    if (auto* menu = qobject_cast<QMenu*>(parent)) {
      emit menu->aboutToShow();
      return;
    }
  }
}

}  // namespace

void setMenuMarks(WindowHandle client, std::function<bool(int id)> isChecked) {
  if (windowExists(client)) client->menuMarks = std::move(isChecked);
}

std::vector<std::pair<int, bool>> menuMarks(WindowHandle client) {
  std::vector<std::pair<int, bool>> marks;
  if (!windowExists(client)) return marks;
  for (QAction* action : client->markedActions) {
    openMenuOf(action);
    marks.emplace_back(actionId(client, action), action->isChecked());
  }
  return marks;
}

WindowHandle createMainWindow(std::string_view title, std::span<const MenuRow> menu, WindowProc proc,
                              const std::optional<WindowPlacement>& saved, int preferredWidth, int preferredHeight) {
  // A main window made before goes first, frame and all: its widgets would otherwise outlive the
  // record they point at.
  if (mainClient) {
    QMainWindow* oldFrame = mainClient->frame;
    std::erase_if(ownedWindows, [&](const std::unique_ptr<Window>& child) {
      const bool inFrame = child->widget && oldFrame->isAncestorOf(child->widget);
      if (inFrame) liveWindows.erase(child.get());
      return inFrame;
    });
    liveWindows.erase(mainClient.get());
    delete oldFrame;
    mainClient.reset();
  }
  auto w = std::make_unique<Window>();
  w->proc = proc;
  w->frame = new QMainWindow();
  w->frame->setAttribute(Qt::WA_DeleteOnClose, false);
  w->frame->setWindowTitle(QString::fromUtf8(title.data(), static_cast<int>(title.size())));
  // Build the menu bar from the rows: a stack of open submenus by depth.
  std::vector<QMenu*> open;
  Window* raw = w.get();
  std::map<std::pair<QMenu*, int>, QActionGroup*> groups;
  for (const MenuRow& row : menu) {
    open.resize(static_cast<std::size_t>(row.depth));
    QMenu* parent = row.depth == 0 ? nullptr : open.back();
    if (row.id == 0) {
      QMenu* sub = parent ? parent->addMenu(withMnemonic(row.text)) : w->frame->menuBar()->addMenu(withMnemonic(row.text));
      QObject::connect(sub, &QMenu::aboutToShow, [raw, sub] { refreshMenuMarks(raw, sub); });
      open.push_back(sub);
    } else if (parent) {
      const int id = row.id;
      QAction* action = parent->addAction(withMnemonic(row.text));
      if (row.shortcut) action->setShortcut(QKeySequence(QString::fromUtf8(row.shortcut)));
      if (row.group != 0) {
        QActionGroup*& group = groups[{parent, row.group}];
        if (!group) {
          group = new QActionGroup(parent);
          // None is checked until the menu first opens and asks.
          group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        }
        action->setCheckable(true);
        group->addAction(action);
        raw->markedActions.push_back(action);
      }
      raw->menuActions[id] = action;
      QObject::connect(action, &QAction::triggered, [raw, id] {
        if (liveWindows.count(raw)) raw->proc(raw, WM_COMMAND, makeParam(id, 0), 0);
      });
    }
  }
  auto* client = new ClientWidget(raw, w->frame);
  w->widget = client;
  w->frame->setCentralWidget(client);
  mainClient = std::move(w);
  liveWindows.insert(raw);
  raw->proc(raw, WM_CREATE, 0, 0);
  placeMainFrame(raw->frame, saved, preferredWidth, preferredHeight);
  raw->frame->activateWindow();
  client->setFocus();
  return raw;
}

void setMainClientSize(int width, int height) {
  if (!mainClient || !mainClient->frame) return;
  QMainWindow* frame = mainClient->frame;
  const QWidget* client = mainClient->widget;
  frame->showNormal();
  frame->resize(frame->width() + width - client->width(), frame->height() + height - client->height());
}

std::optional<WindowPlacement> mainWindowPlacement() {
  if (!mainClient || !mainClient->frame) return std::nullopt;
  QMainWindow* frame = mainClient->frame;
  // The size and place it has when not maximised, so that it comes back to both.
  const QRect normal = frame->normalGeometry();
  const QRect outer = frame->frameGeometry();
  const QRect inner = frame->geometry();
  const int decorationLeft = inner.x() - outer.x();
  const int decorationTop = inner.y() - outer.y();
  WindowPlacement p;
  p.x = normal.x() - decorationLeft;
  p.y = normal.y() - decorationTop;
  p.width = normal.width();
  // The client's height: the menu bar is the frame's.
  p.height = normal.height() - (frame->menuBar() ? frame->menuBar()->height() : 0);
  p.maximized = frame->isMaximized();
  return p;
}

WindowHandle createChildWindow(WindowHandle parent, int x, int y, int width, int height, WindowProc proc) {
  if (!windowExists(parent)) return nullptr;
  auto w = std::make_unique<Window>();
  w->proc = proc;
  auto* child = new ClientWidget(w.get(), parent->widget);
  w->widget = child;
  child->resize(width, height);
  child->move(x, parent->widget->height() - y - height);
  Window* raw = adopt(std::move(w));
  raw->proc(raw, WM_CREATE, 0, 0);
  child->show();
  return raw;
}

WindowHandle frameOf(WindowHandle client) { return client; }

void destroyWindow(WindowHandle window) {
  if (!windowExists(window) || window == mainClient.get()) return;
  window->proc(window, WM_DESTROY, 0, 0);
  window->widget->hide();
  window->widget->deleteLater();
  release(window);
}

bool windowExists(WindowHandle window) { return window && liveWindows.count(window) != 0; }

bool isWindowVisible(WindowHandle window) { return windowExists(window) && window->widget->isVisible(); }

void setFocus(WindowHandle window) {
  if (windowExists(window)) window->widget->setFocus();
}

void setArrowPointer(WindowHandle window) {
  if (windowExists(window)) window->widget->setCursor(Qt::ArrowCursor);
}

void invalidateWindow(WindowHandle window) {
  onWindowThread([window] {
    if (windowExists(window)) window->widget->update();
  });
}

void setWindowTitle(WindowHandle window, std::string title) {
  onWindowThread([window, title = std::move(title)] {
    if (!windowExists(window)) return;
    QWidget* top = window->frame ? static_cast<QWidget*>(window->frame) : window->widget->window();
    top->setWindowTitle(QString::fromStdString(title));
  });
}

long sendMessage(WindowHandle window, unsigned message, MParam mp1, MParam mp2) {
  return windowExists(window) ? window->proc(window, message, mp1, mp2) : 0;
}

void postMessage(WindowHandle window, unsigned message, MParam mp1, MParam mp2) {
  onWindowThread([window, message, mp1, mp2] {
    if (windowExists(window)) window->proc(window, message, mp1, mp2);
  });
}

void postCall(std::function<void()> fn) { onWindowThread(std::move(fn)); }

void runPostedCalls() {
  if (callReceiver) QCoreApplication::sendPostedEvents(callReceiver.get(), CallEvent::type());
}

Rect windowRect(WindowHandle window) {
  if (!windowExists(window)) return {};
  return {0, 0, window->widget->width(), window->widget->height()};
}

Rect windowFrameRect(WindowHandle window) {
  if (!windowExists(window)) return {};
  QWidget* w = window->widget;
  const int parentHeight = w->parentWidget() ? w->parentWidget()->height() : w->height();
  const int left = w->x();
  const int bottom = parentHeight - (w->y() + w->height());
  return {left, bottom, left + w->width(), bottom + w->height()};
}

void setWindowPos(WindowHandle window, int x, int y) {
  if (!windowExists(window)) return;
  QWidget* w = window->widget;
  const int parentHeight = w->parentWidget() ? w->parentWidget()->height() : w->height();
  w->move(x, parentHeight - y - w->height());
}

Surface* paintSurface(WindowHandle window) {
  if (!windowExists(window) || !window->painting) return nullptr;
  return window->paint.get();
}

int runMessageLoop() { return application ? application->exec() : 0; }

void exitProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

void endProgram(int code) {
  if (!SANITIZER_BUILD || !application) exitProcess(code);
  std::fflush(stdout);
  std::fflush(stderr);
  application->exit(code);
}


// Dialogs.

namespace {

std::mutex answersMutex;
std::deque<DialogAnswer> pendingAnswers;

class SpinText : public QSpinBox {
 public:
  explicit SpinText(QWidget* parent) : QSpinBox(parent) { setWrapping(true); }
  QLineEdit* edit() const { return lineEdit(); }
  std::vector<QString> values;

 protected:
  QString textFromValue(int value) const override {
    if (value >= 0 && static_cast<std::size_t>(value) < values.size()) return values[static_cast<std::size_t>(value)];
    return QString::number(value);
  }
  int valueFromText(const QString& text) const override {
    for (std::size_t i = 0; i < values.size(); ++i)
      if (values[i] == text) return static_cast<int>(i);
    return value();
  }
  QValidator::State validate(QString& input, int&) const override {
    for (QChar c : input)
      if (!c.isDigit()) return QValidator::Invalid;
    return QValidator::Acceptable;
  }
};

bool isLatin1(QChar c) { return c.unicode() <= 0xff; }

// An entry field of the files' 8-bit form refuses what Latin-1 cannot hold.
class Latin1Validator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    return std::all_of(input.begin(), input.end(), isLatin1) ? Acceptable : Invalid;
  }
};

// A multi-line edit with the limits of an entry field: at most maxLength characters, and with
// latin1 only what Latin-1 holds. Whatever brings text in (typing, pasting, an input method, a
// script's answer) is cut to fit as it comes in.
class LimitedTextEdit : public QPlainTextEdit {
 public:
  LimitedTextEdit(const QString& text, int maxLength, bool latin1, QWidget* parent)
      : QPlainTextEdit(parent), maxLength_(maxLength), latin1_(latin1) {
    QObject::connect(document(), &QTextDocument::contentsChange, this,
                     [this](int at, int, int added) { keepWithinLimits(at, added); });
    setPlainText(text);
  }

 private:
  void keepWithinLimits(int at, int added) {
    if (busy_ || added <= 0) return;
    busy_ = true;
    QTextDocument* doc = document();
    // The document ends with a paragraph separator of its own, which is never part of the text.
    int end = std::min(at + added, doc->characterCount() - 1);
    QTextCursor cursor(doc);
    if (latin1_) {
      for (int i = end - 1; i >= at; --i) {
        const QChar c = doc->characterAt(i);
        if (isLatin1(c) || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) continue;
        cursor.setPosition(i);
        cursor.setPosition(i + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        --end;
      }
    }
    const int excess = maxLength_ > 0 ? doc->characterCount() - 1 - maxLength_ : 0;
    if (excess > 0) {
      cursor.setPosition(std::max(at, end - excess));
      cursor.setPosition(end, QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
    }
    busy_ = false;
  }

  int maxLength_;
  bool latin1_;
  bool busy_ = false;
};

QString controlText(const Window* dialog, int id, std::string_view text) {
  if (dialog->latin1Controls.count(id) != 0) return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string programText(const Window* dialog, int id, const QString& text) {
  return dialog->latin1Controls.count(id) != 0 ? text.toLatin1().toStdString() : text.toStdString();
}

// A group box's caption takes the top line of the box: a control inside the box that reaches into
// it (a radio button grown to our taller font) makes the box grow upward instead.
void keepCaptionsClear(const DialogTemplate& t, const std::map<int, QWidget*>& controls, int captionHeight) {
  for (const ControlDef& g : t.controls) {
    if (g.kind != ControlClass::GroupBox) continue;
    QWidget* box = controls.at(g.id);
    int reach = 0;
    for (const ControlDef& c : t.controls) {
      if (c.kind == ControlClass::GroupBox) continue;
      const QRect r = controls.at(c.id)->geometry();
      if (!box->geometry().contains(r.center())) continue;
      reach = std::max(reach, box->y() + captionHeight - r.top());
    }
    if (reach > 0) box->setGeometry(box->x(), box->y() - reach, box->width(), box->height() + reach);
  }
}

// The first field of the template that takes typing, else its default button.
QWidget* firstFocus(const DialogTemplate& t, const std::map<int, QWidget*>& controls) {
  for (const ControlDef& c : t.controls)
    if (c.kind == ControlClass::EntryField || c.kind == ControlClass::MultiLineEdit || c.kind == ControlClass::SpinButton)
      return controls.at(c.id);
  for (const ControlDef& c : t.controls)
    if (c.kind == ControlClass::PushButton && c.isDefault) return controls.at(c.id);
  return nullptr;
}

void applyAnswerValue(Window* dlg, int id, const std::string& value) {
  auto it = dlg->controls.find(id);
  if (it == dlg->controls.end()) return;
  QWidget* c = it->second;
  if (auto* b = qobject_cast<QAbstractButton*>(c); b && b->isCheckable()) {
    const bool on = value == "1";
    if (auto* group = qobject_cast<QRadioButton*>(c) ? static_cast<QRadioButton*>(c)->group() : nullptr; group && !on) {
      group->setExclusive(false);
      b->setChecked(false);
      group->setExclusive(true);
    } else {
      b->setChecked(on);
    }
  } else if (auto* spin = dynamic_cast<SpinText*>(c)) {
    spin->edit()->setText(QString::fromStdString(value));
  } else if (auto* line = qobject_cast<QLineEdit*>(c)) {
    // Typed one character at a time: the field's limit and its validator act as for a person.
    line->clear();
    for (const QChar ch : QString::fromStdString(value)) line->insert(QString(ch));
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(c)) {
    edit->setPlainText(QString::fromStdString(value));
  }
}

// The next queued answer, if any.
std::optional<DialogAnswer> takeAnswer() {
  std::lock_guard lock(answersMutex);
  if (pendingAnswers.empty()) return std::nullopt;
  DialogAnswer answer = std::move(pendingAnswers.front());
  pendingAnswers.pop_front();
  return answer;
}

}  // namespace

void queueDialogAnswer(DialogAnswer answer) {
  std::lock_guard lock(answersMutex);
  pendingAnswers.push_back(std::move(answer));
}

int runDialog(WindowHandle owner, const DialogTemplate& t, WindowProc proc) {
  auto holder = std::make_unique<Window>();
  Window* dlg = holder.get();
  dlg->proc = proc;
  dlg->isDialog = true;
  QWidget* ownerWidget = windowExists(owner) ? (owner->frame ? owner->frame : owner->widget->window()) : nullptr;
  auto dialog = std::make_unique<QDialog>(ownerWidget);
  dlg->widget = dialog.get();
  dialog->setWindowTitle(QString::fromUtf8(t.title));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSize(8);
  dialog->setFont(font);
  const QFontMetrics fm(font);
  const double ux = fm.averageCharWidth() / 4.0;
  const double uy = fm.height() / 8.0;
  const int dialogHeight = static_cast<int>(t.cy * uy);
  dialog->setFixedSize(static_cast<int>(t.cx * ux), dialogHeight);
  auto place = [&](QWidget* w, const ControlDef& c) {
    const int x = static_cast<int>(c.x * ux);
    const int top = dialogHeight - static_cast<int>((c.y + c.cy) * uy);
    int width = std::max(1, static_cast<int>(c.cx * ux));
    int height = std::max(1, static_cast<int>(c.cy * uy));
    int y = top;
    // Our fonts are wider and taller than the ones the templates were laid out for: a box, button
    // or label grows to show its whole text (a line of it, and its mark, so that boxes stacked a
    // line apart stay apart), and an entry field to show a whole line with its frame, about the
    // middle of its place.
    int needed = 0;
    if (c.kind == ControlClass::CheckBox || c.kind == ControlClass::RadioButton || c.kind == ControlClass::Text) {
      width = std::max(width, w->sizeHint().width());
      int mark = 0;
      if (c.kind == ControlClass::CheckBox) mark = w->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w);
      if (c.kind == ControlClass::RadioButton)
        mark = w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, w);
      needed = std::max(fm.height(), mark) + 2;
    } else if (c.kind == ControlClass::EntryField || c.kind == ControlClass::SpinButton) {
      needed = w->sizeHint().height();
    }
    if (needed > height) {
      y = top - (needed - height) / 2;
      height = needed;
    }
    w->setGeometry(x, y, width, height);
  };
  QButtonGroup* radioGroup = nullptr;
  for (const ControlDef& c : t.controls) {
    QWidget* w = nullptr;
    if (c.kind != ControlClass::RadioButton) radioGroup = nullptr;
    switch (c.kind) {
      case ControlClass::GroupBox: {
        auto* g = new QGroupBox(QString::fromUtf8(c.text), dialog.get());
        w = g;
        g->lower();
        break;
      }
      case ControlClass::RadioButton: {
        auto* r = new QRadioButton(QString::fromUtf8(c.text), dialog.get());
        if (!radioGroup) radioGroup = new QButtonGroup(dialog.get());
        radioGroup->addButton(r);
        w = r;
        break;
      }
      case ControlClass::CheckBox: w = new QCheckBox(QString::fromUtf8(c.text), dialog.get()); break;
      case ControlClass::PushButton: {
        auto* b = new QPushButton(QString::fromUtf8(c.text), dialog.get());
        b->setAutoDefault(false);
        b->setDefault(c.isDefault);
        const int id = c.id;
        QObject::connect(b, &QPushButton::clicked, [dlg, id] { dlg->proc(dlg, WM_COMMAND, makeParam(id, 0), 0); });
        w = b;
        break;
      }
      case ControlClass::SpinButton: w = new SpinText(dialog.get()); break;
      case ControlClass::EntryField: {
        auto* e = new QLineEdit(dialog.get());
        if (c.maxLength > 0) e->setMaxLength(c.maxLength);
        if (c.latin1) e->setValidator(new Latin1Validator(e));
        e->setText(QString::fromUtf8(c.text));
        w = e;
        break;
      }
      case ControlClass::MultiLineEdit:
        w = new LimitedTextEdit(QString::fromUtf8(c.text), c.maxLength, c.latin1, dialog.get());
        break;
      case ControlClass::Text: w = new QLabel(QString::fromUtf8(c.text), dialog.get()); break;
    }
    place(w, c);
    dlg->controls[c.id] = w;
    if (c.latin1) dlg->latin1Controls.insert(c.id);
  }
  keepCaptionsClear(t, dlg->controls, fm.height());
  // The dialog grows to hold controls that grew, above as below.
  const int highest = dialog->childrenRect().top();
  const int above = highest < 0 ? 4 - highest : 0;
  if (above > 0)
    for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->move(child->x(), child->y() + above);
  const QRect used = dialog->childrenRect();
  dialog->setFixedSize(std::max(dialog->width(), used.right() + 8), std::max(dialog->height(), used.bottom() + 8));
  // Typing starts in the first field; Enter presses the default button.
  if (QWidget* first = firstFocus(t, dlg->controls)) first->setFocus(Qt::OtherFocusReason);
  liveWindows.insert(dlg);
  QObject::connect(dialog.get(), &QDialog::rejected, [dlg] {
    // Closed by the window's close box or Escape: the procedure hears Cancel.
    if (!dlg->dismissed) dlg->proc(dlg, WM_COMMAND, makeParam(DID_CANCEL, 0), 0);
    if (!dlg->dismissed) dismissDialog(dlg, DID_CANCEL);
  });
  proc(dlg, WM_INITDLG, 0, 0);

  std::optional<DialogAnswer> answer = takeAnswer();
  if (answer) {
    // A dialog that stays open after its button takes the next answer, as a person would try again.
    while (answer && !dlg->dismissed) {
      for (const auto& [id, value] : answer->values) applyAnswerValue(dlg, id, value);
      if (!dlg->dismissed) proc(dlg, WM_COMMAND, makeParam(answer->press, 0), 0);
      if (!dlg->dismissed) answer = takeAnswer();
    }
    if (!dlg->dismissed) {
      std::fprintf(stderr, "dialog %d: still open, no further answer, closed\n", t.id);
      dismissDialog(dlg, DID_CANCEL);
    }
  } else if (!hasDisplay()) {
    // Nobody can answer a dialog without a display: it is cancelled.
    std::fprintf(stderr, "dialog %d: no answer, cancelled\n", t.id);
    proc(dlg, WM_COMMAND, makeParam(DID_CANCEL, 0), 0);
    if (!dlg->dismissed) dismissDialog(dlg, DID_CANCEL);
  } else if (!dlg->dismissed) {
    dialog->exec();
  }
  liveWindows.erase(dlg);
  return dlg->result;
}

QWidget* dialogControlWidget(WindowHandle dialog, int id) {
  if (!windowExists(dialog)) return nullptr;
  const auto it = dialog->controls.find(id);
  return it == dialog->controls.end() ? nullptr : it->second;
}

void dismissDialog(WindowHandle dialog, int result) {
  if (!dialog || !dialog->isDialog || dialog->dismissed) return;
  dialog->dismissed = true;
  dialog->result = result;
  if (auto* d = qobject_cast<QDialog*>(dialog->widget); d && d->isVisible()) d->done(result);
}

void setCheck(WindowHandle dialog, int id, bool checked) {
  if (!windowExists(dialog)) return;
  if (auto it = dialog->controls.find(id); it != dialog->controls.end())
    if (auto* b = qobject_cast<QAbstractButton*>(it->second)) b->setChecked(checked);
}

bool queryCheck(WindowHandle dialog, int id) {
  if (!windowExists(dialog)) return false;
  if (auto it = dialog->controls.find(id); it != dialog->controls.end())
    if (auto* b = qobject_cast<QAbstractButton*>(it->second)) return b->isChecked();
  return false;
}

void setControlText(WindowHandle dialog, int id, std::string_view text) {
  if (!windowExists(dialog)) return;
  auto it = dialog->controls.find(id);
  if (it == dialog->controls.end()) return;
  const QString s = controlText(dialog, id, text);
  QWidget* c = it->second;
  if (auto* spin = dynamic_cast<SpinText*>(c)) spin->edit()->setText(s);
  else if (auto* line = qobject_cast<QLineEdit*>(c)) line->setText(s);
  else if (auto* edit = qobject_cast<QPlainTextEdit*>(c)) edit->setPlainText(s);
  else if (auto* label = qobject_cast<QLabel*>(c)) label->setText(s);
  else if (auto* b = qobject_cast<QAbstractButton*>(c)) b->setText(s);
  else if (auto* g = qobject_cast<QGroupBox*>(c)) g->setTitle(s);
}

std::string queryControlText(WindowHandle dialog, int id) {
  if (!windowExists(dialog)) return {};
  auto it = dialog->controls.find(id);
  if (it == dialog->controls.end()) return {};
  QWidget* c = it->second;
  if (auto* spin = dynamic_cast<SpinText*>(c)) return programText(dialog, id, spin->edit()->text());
  if (auto* line = qobject_cast<QLineEdit*>(c)) return programText(dialog, id, line->text());
  if (auto* edit = qobject_cast<QPlainTextEdit*>(c)) return programText(dialog, id, edit->toPlainText());
  if (auto* label = qobject_cast<QLabel*>(c)) return programText(dialog, id, label->text());
  return {};
}

void setTextLimit(WindowHandle dialog, int id, int maxLength) {
  if (!windowExists(dialog)) return;
  if (auto it = dialog->controls.find(id); it != dialog->controls.end())
    if (auto* line = qobject_cast<QLineEdit*>(it->second)) line->setMaxLength(maxLength);
}

void setSpinArray(WindowHandle dialog, int id, std::span<const char* const> values) {
  if (!windowExists(dialog)) return;
  auto it = dialog->controls.find(id);
  if (it == dialog->controls.end()) return;
  if (auto* spin = dynamic_cast<SpinText*>(it->second)) {
    spin->values.clear();
    for (const char* v : values) spin->values.push_back(QString::fromUtf8(v));
    spin->setRange(0, static_cast<int>(values.size()) - 1);
  }
}

void setSpinIndex(WindowHandle dialog, int id, int index) {
  if (!windowExists(dialog)) return;
  auto it = dialog->controls.find(id);
  if (it == dialog->controls.end()) return;
  if (auto* spin = dynamic_cast<SpinText*>(it->second)) {
    spin->setValue(index);
    spin->edit()->setText(spin->values.empty() ? QString::number(index)
                                                   : spin->values[static_cast<std::size_t>(std::clamp(
                                                         index, 0, static_cast<int>(spin->values.size()) - 1))]);
  }
}

long defaultDialogProc(WindowHandle dialog, unsigned message, MParam mp1, MParam) {
  if (message == WM_COMMAND) dismissDialog(dialog, static_cast<int>(paramLowU(mp1)));
  return 0;
}

}  // namespace platform

namespace platform {
QWidget* clientWidgetOf(WindowHandle window) { return windowExists(window) ? window->widget : nullptr; }

void closeWindowSystem() {
  {
    std::lock_guard lock(answersMutex);
    pendingAnswers.clear();
  }
  liveWindows.clear();
  ownedWindows.clear();
  // The frame owns the client and the child windows' widgets.
  if (mainClient) delete mainClient->frame;
  mainClient.reset();
  callReceiver.reset();
  application.reset();
}

}  // namespace platform
