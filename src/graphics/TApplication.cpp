#include "graphics/TApplication.h"

#include <QApplication>
#include <QFont>
#include <QHashFunctions>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "graphics/TCanvas.h"

namespace {

TApplication* currentApplication = nullptr;
// Made when a canvas is drawn without an application; kept until the process ends, because the
// toolkit cannot be shut down from static destructors.
TApplication* implicitApplication = nullptr;

// Standard error is kept for the program's own messages: the toolkit's notes (a missing runtime
// directory, font hints) are dropped; its critical and fatal messages still appear.
void toolkitMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
  if (type == QtFatalMsg) std::abort();
}

bool hasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

TApplication::TApplication(const char*, int* argc, char** argv, bool batch) : batch_(batch) {
  if (currentApplication != nullptr) throw std::logic_error("TApplication: an application already exists");
  if (!hasEnv("DISPLAY") && !hasEnv("WAYLAND_DISPLAY")) batch_ = true;

  // Qt seeds its hash tables at random; a fixed seed keeps whatever the toolkit orders by hash the
  // same in every run.
  qSetGlobalQHashSeed(0);

  const bool haveArgv0 = argc != nullptr && *argc > 0 && argv != nullptr && argv[0] != nullptr;
  toolkitArgs_.push_back(haveArgv0 ? argv[0] : "kestor");
  // The platform must be chosen before the toolkit starts: with no usable display the default
  // plugin aborts the process. The fallback list lets a stale DISPLAY end up offscreen.
  if (batch_) {
    toolkitArgs_.insert(toolkitArgs_.end(), {"-platform", "offscreen"});
  } else if (!hasEnv("QT_QPA_PLATFORM")) {
    toolkitArgs_.insert(toolkitArgs_.end(),
                        {"-platform", hasEnv("WAYLAND_DISPLAY") && !hasEnv("DISPLAY")
                                          ? "wayland;xcb;offscreen"
                                          : "xcb;offscreen"});
  }
  for (std::string& arg : toolkitArgs_) toolkitArgv_.push_back(arg.data());
  toolkitArgv_.push_back(nullptr);
  toolkitArgc_ = static_cast<int>(toolkitArgs_.size());

  qInstallMessageHandler(toolkitMessage);
  toolkit_ = std::make_unique<QApplication>(toolkitArgc_, toolkitArgv_.data());
  // The toolkit takes the locale from the environment; the program's numbers must not change.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setFont(QFont("DejaVu Sans", 10));
  QApplication::setQuitOnLastWindowClosed(true);
  const QString platform = QGuiApplication::platformName();
  // Invisible windows would keep the event loop waiting forever.
  if (platform == "offscreen" || platform == "minimal") batch_ = true;
  currentApplication = this;
}

TApplication::~TApplication() {
  TCanvas::ReleaseAllWindows();
  toolkit_.reset();
  std::setlocale(LC_NUMERIC, "C");
  if (currentApplication == this) currentApplication = nullptr;
}

void TApplication::Run(bool) {
  if (batch_) return;
  TCanvas::UpdateAll();
  bool anyWindowOpen = false;
  for (QWidget* widget : QApplication::topLevelWidgets()) anyWindowOpen = anyWindowOpen || widget->isVisible();
  if (!anyWindowOpen) return;
  QApplication::exec();
}

TApplication* TApplication::Current() { return currentApplication; }

void TApplication::EnsureExists() {
  if (currentApplication != nullptr) return;
  static int argc = 1;
  static char name[] = "kestor";
  static char* argv[] = {name, nullptr};
  implicitApplication = new TApplication("kestor", &argc, argv, true);
}
