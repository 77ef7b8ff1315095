#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>
#include <QTimer>
#include <QWidget>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/window.h"

// Qt's own door for a key from the window system (the one its test library uses): the key goes
// where a typed key goes, shortcuts first.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);
QT_END_NAMESPACE

namespace platform {

// The widget behind a client handle (window.cpp).
QWidget* clientWidgetOf(WindowHandle window);

namespace {

// A whole decimal number, nothing before or after it.
bool parseNumber(const std::string& word, int& value) {
  const char* end = word.data() + word.size();
  const auto [at, error] = std::from_chars(word.data(), end, value);
  return error == std::errc() && at == end && !word.empty();
}

bool readNumber(std::istringstream& in, int& value) {
  std::string word;
  return static_cast<bool>(in >> word) && parseNumber(word, value);
}

bool atEnd(std::istringstream& in) { return (in >> std::ws).eof(); }

// Runs the commands one after another on the window thread; waits go back to the loop.
struct ScriptRunner {
  std::vector<std::string> lines;
  std::size_t next = 0;
  WindowHandle client = nullptr;
  std::function<bool()> drawingIdle;
  std::function<unsigned()> publications;
  int activationWaits = 0;

  void schedule(int ms) {
    QTimer::singleShot(ms, QCoreApplication::instance(), [this] { step(); });
  }

  // A script that cannot be followed ends the program with status 2: what comes after the
  // faulty line was written for a program in another state.
  void fail(const std::string& line, const std::string& why) {
    std::fprintf(stderr, "script: line %zu: %s: %s\n", next, line.c_str(), why.c_str());
    next = lines.size();
    endProgram(2);
  }

  void step() {
    while (next < lines.size()) {
      const std::string line = lines[next++];
      std::istringstream in(line);
      std::string command;
      if (!(in >> command) || command[0] == '#') continue;
      if (command == "menu") {
        int id = 0;
        if (!readNumber(in, id)) return fail(line, "menu needs an id");
        sendMessage(client, WM_COMMAND, makeParam(id, 0), 0);
      } else if (command == "key") {
        std::string which;
        in >> which;
        unsigned vk = which == "up" ? VK_UP : which == "down" ? VK_DOWN : 0;
        if (!vk) return fail(line, "key takes up or down");
        sendMessage(client, WM_CHAR, makeParam(KC_VIRTUALKEY | KC_KEYUP, 0), makeParam(0, static_cast<int>(vk)));
      } else if (command == "press") {
        // A key as the user types it, e.g. "press Ctrl+Q", "press F1".
        std::string keys;
        in >> keys;
        const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(keys));
        if (keys.empty() || sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown) return fail(line, "press needs a key");
        QWidget* w = windowExists(client) ? clientWidgetOf(client) : nullptr;
        QWindow* window = w ? w->window()->windowHandle() : nullptr;
        if (!window) return fail(line, "press needs the main window");
        // A key goes to the active window: the window is activated first, as by the user's click.
        if (QGuiApplication::focusWindow() != window && activationWaits < 100) {
          ++activationWaits;
          window->requestActivate();
          --next;
          schedule(20);
          return;
        }
        activationWaits = 0;
        const QKeyCombination combination = sequence[0];
        qt_handleKeyEvent(window, QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        qt_handleKeyEvent(window, QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
      } else if (command == "wheel") {
        // Notches of the mouse wheel over the middle of the main window: up (away from the user) or down.
        std::string which;
        in >> which;
        int notches = 1;
        if (which != "up" && which != "down") return fail(line, "wheel takes up or down");
        if (!atEnd(in) && !readNumber(in, notches)) return fail(line, "wheel takes a number of notches");
        QWidget* w = windowExists(client) ? clientWidgetOf(client) : nullptr;
        if (!w) return fail(line, "wheel needs the main window");
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        for (int i = 0; i < notches; ++i) {
          QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, which == "up" ? 120 : -120), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
          QCoreApplication::sendEvent(w, &wheel);
        }
      } else if (command == "marks") {
        // The menu items that show a mark, as opening their menus shows them: "script: marks 241 285 ...".
        std::string checked;
        for (const auto& [id, on] : menuMarks(client))
          if (on) checked += " " + std::to_string(id);
        std::fprintf(stderr, "script: marks%s\n", checked.c_str());
      } else if (command == "click") {
        int x = 0, y = 0;
        if (!readNumber(in, x) || !readNumber(in, y)) return fail(line, "click needs x and y");
        sendMessage(client, WM_BUTTON1DOWN, makeParam(x, y), 0);
      } else if (command == "wait") {
        int ms = 0;
        if (!readNumber(in, ms)) return fail(line, "wait needs milliseconds");
        schedule(std::max(0, ms));
        return;
      } else if (command == "wait-drawn") {
        int timeout = 60000;
        if (!atEnd(in) && !readNumber(in, timeout)) return fail(line, "wait-drawn takes milliseconds");
        waitUntil("wait-drawn", timeout, [this] { return drawingIdle && drawingIdle(); });
        return;
      } else if (command == "wait-published") {
        // Only a publication after this command counts: the one before it is already on screen.
        int timeout = 60000;
        if (!atEnd(in) && !readNumber(in, timeout)) return fail(line, "wait-published takes milliseconds");
        const unsigned before = publications ? publications() : 0;
        waitUntil("wait-published", timeout, [this, before] { return publications && publications() != before; });
        return;
      } else if (command == "wait-title") {
        // A picture map of a tour is shown with its own title, and with no publication.
        std::string title;
        std::getline(in >> std::ws, title);
        if (title.empty()) return fail(line, "wait-title needs a title");
        waitUntil("wait-title", 60000, [this, title] { return mainTitle() == title; });
        return;
      } else if (command == "dialog") {
        DialogAnswer answer;
        std::string word;
        while (in >> word) {
          if (word == "press") {
            if (!readNumber(in, answer.press)) return fail(line, "press needs a button id");
            break;
          }
          const auto eq = word.find('=');
          int id = 0;
          if (eq == std::string::npos || !parseNumber(word.substr(0, eq), id)) return fail(line, "expected id=value");
          std::string value = word.substr(eq + 1);
          // A quoted value may hold blanks.
          if (!value.empty() && value.front() == '"') {
            value.erase(0, 1);
            while (value.empty() || value.back() != '"') {
              std::string more;
              if (!(in >> more)) break;
              value += " " + more;
            }
            if (!value.empty() && value.back() == '"') value.pop_back();
          }
          answer.values.emplace_back(id, value);
        }
        queueDialogAnswer(std::move(answer));
      } else if (command == "snapshot") {
        std::string file;
        if (!(in >> file)) return fail(line, "snapshot needs a file");
        snapshot(file);
      } else if (command == "echo") {
        // Marks a moment in the standard error stream, between the message boxes around it.
        std::string text;
        std::getline(in >> std::ws, text);
        std::fprintf(stderr, "script: %s\n", text.c_str());
      } else if (command == "title") {
        // The main window's title, which names the level of the map shown.
        std::fprintf(stderr, "script: title %s\n", mainTitle().c_str());
      } else if (command == "resize") {
        // The main window's client to width by height, as a user drags the frame's edge.
        int width = 0, height = 0;
        if (!readNumber(in, width) || !readNumber(in, height) || width <= 0 || height <= 0) {
          return fail(line, "resize needs a width and a height");
        }
        setMainClientSize(width, height);
      } else if (command == "maximize") {
        if (windowExists(client)) clientWidgetOf(client)->window()->showMaximized();
      } else if (command == "geometry") {
        // Where the window stands on the screen, its frame included, and the client's size.
        if (QWidget* w = windowExists(client) ? clientWidgetOf(client) : nullptr) {
          const QRect frame = w->window()->frameGeometry();
          const QScreen* screen = w->screen();
          const QRect all = screen ? screen->geometry() : QRect();
          std::fprintf(stderr, "script: geometry frame %d %d %d %d client %d %d screen %d %d ratio %g\n", frame.x(),
                       frame.y(), frame.width(), frame.height(), w->width(), w->height(), all.width(), all.height(),
                       w->devicePixelRatioF());
        }
      } else if (command == "quit") {
        next = lines.size();
        endProgram(0);
        return;
      } else {
        return fail(line, "unknown command");
      }
    }
  }

  std::string mainTitle() const {
    const QWidget* w = windowExists(client) ? clientWidgetOf(client) : nullptr;
    return w ? w->window()->windowTitle().toStdString() : std::string();
  }

  // Polls done() until it holds or the timeout passes; a timeout is reported in a fixed line
  // ("script: wait-drawn timed out") that the test launcher turns into a failure.
  void waitUntil(const char* name, int timeoutMs, std::function<bool()> done) {
    auto deadline = std::make_shared<QElapsedTimer>();
    deadline->start();
    // The pending timer holds the poll; the poll holds itself only weakly, so it goes with its
    // last timer.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, name, deadline, timeoutMs, done = std::move(done), self = std::weak_ptr(poll)] {
      const bool reached = done();
      if (reached || deadline->elapsed() >= timeoutMs) {
        if (!reached) std::fprintf(stderr, "script: %s timed out\n", name);
        // Let the publication's repaint reach the window first.
        QTimer::singleShot(50, QCoreApplication::instance(), [this] { step(); });
        return;
      }
      QTimer::singleShot(20, QCoreApplication::instance(), [poll = self.lock()] { (*poll)(); });
    };
    QTimer::singleShot(20, QCoreApplication::instance(), [poll] { (*poll)(); });
  }

  void snapshot(const std::string& file) {
    if (!windowExists(client)) return;
    QWidget* w = clientWidgetOf(client);
    const QFileInfo info(QString::fromStdString(file));
    QDir().mkpath(info.absolutePath());
    if (!w->grab().toImage().save(info.absoluteFilePath(), "PNG")) std::fprintf(stderr, "script: cannot write %s\n", file.c_str());
  }
};

std::unique_ptr<ScriptRunner> runner;

}  // namespace

void startScript(const std::string& path, WindowHandle client, std::function<bool()> drawingIdle,
                 std::function<unsigned()> publications) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "script: cannot read %s\n", path.c_str());
    return;
  }
  runner = std::make_unique<ScriptRunner>();
  for (std::string line; std::getline(in, line);) runner->lines.push_back(line);
  runner->client = client;
  runner->drawingIdle = std::move(drawingIdle);
  runner->publications = std::move(publications);
  runner->schedule(0);
}

}  // namespace platform
