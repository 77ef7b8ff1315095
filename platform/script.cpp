#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

// The widget behind a client handle (window.cpp).
QWidget* clientWidgetOf(WindowHandle window);

namespace {

// Runs the commands one after another on the window thread; waits go back to the loop.
struct ScriptRunner {
  std::vector<std::string> lines;
  std::size_t next = 0;
  WindowHandle client = nullptr;
  std::function<bool()> drawingIdle;

  void schedule(int ms) {
    QTimer::singleShot(ms, QCoreApplication::instance(), [this] { step(); });
  }

  void fail(const std::string& line, const std::string& why) {
    std::fprintf(stderr, "script: %s: %s\n", line.c_str(), why.c_str());
  }

  void step() {
    while (next < lines.size()) {
      const std::string line = lines[next++];
      std::istringstream in(line);
      std::string command;
      if (!(in >> command) || command[0] == '#') continue;
      if (command == "menu") {
        int id = 0;
        if (!(in >> id)) { fail(line, "menu needs an id"); continue; }
        sendMessage(client, WM_COMMAND, makeParam(id, 0), 0);
      } else if (command == "key") {
        std::string which;
        in >> which;
        unsigned vk = which == "up" ? VK_UP : which == "down" ? VK_DOWN : 0;
        if (!vk) { fail(line, "key takes up or down"); continue; }
        sendMessage(client, WM_CHAR, makeParam(KC_VIRTUALKEY | KC_KEYUP, 0), makeParam(0, static_cast<int>(vk)));
      } else if (command == "click") {
        int x = 0, y = 0;
        if (!(in >> x >> y)) { fail(line, "click needs x and y"); continue; }
        sendMessage(client, WM_BUTTON1DOWN, makeParam(x, y), 0);
      } else if (command == "wait") {
        int ms = 0;
        in >> ms;
        schedule(std::max(0, ms));
        return;
      } else if (command == "wait-drawn") {
        int timeout = 60000;
        in >> timeout;
        waitDrawn(timeout);
        return;
      } else if (command == "dialog") {
        DialogAnswer answer;
        std::string word;
        while (in >> word) {
          if (word == "press") {
            in >> answer.press;
            break;
          }
          const auto eq = word.find('=');
          if (eq == std::string::npos) { fail(line, "expected id=value"); continue; }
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
          answer.values.emplace_back(std::stoi(word.substr(0, eq)), value);
        }
        queueDialogAnswer(std::move(answer));
      } else if (command == "snapshot") {
        std::string file;
        in >> file;
        snapshot(file);
      } else if (command == "echo") {
        // Marks a moment in the standard error stream, between the message boxes around it.
        std::string text;
        std::getline(in >> std::ws, text);
        std::fprintf(stderr, "script: %s\n", text.c_str());
      } else if (command == "quit") {
        exitProcess(0);
      } else {
        fail(line, "unknown command");
      }
    }
  }

  void waitDrawn(int timeoutMs) {
    auto deadline = std::make_shared<QElapsedTimer>();
    deadline->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, deadline, timeoutMs, poll] {
      if ((drawingIdle && drawingIdle()) || deadline->elapsed() >= timeoutMs) {
        if (deadline->elapsed() >= timeoutMs) std::fprintf(stderr, "script: wait-drawn timed out\n");
        // Let the publication's repaint reach the window first.
        QTimer::singleShot(50, QCoreApplication::instance(), [this] { step(); });
        return;
      }
      QTimer::singleShot(20, QCoreApplication::instance(), [poll] { (*poll)(); });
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

void startScript(const std::string& path, WindowHandle client, std::function<bool()> drawingIdle) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "script: cannot read %s\n", path.c_str());
    return;
  }
  runner = std::make_unique<ScriptRunner>();
  for (std::string line; std::getline(in, line);) runner->lines.push_back(line);
  runner->client = client;
  runner->drawingIdle = std::move(drawingIdle);
  runner->schedule(0);
}

}  // namespace platform
