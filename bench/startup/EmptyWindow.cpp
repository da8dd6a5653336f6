// An empty frameless Qt window of the given size (default: the console's
// with every strip shown), the reference the console's start-up is measured
// against. Like the console under FADERON_QUIT_AT_FIRST_FRAME, it writes
// "first frame WxH" on standard output once its first frame is shown, and
// ends.
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

class EmptyWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    if (reported_) return;
    reported_ = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [width = width(), height = height()] {
          std::printf("first frame %dx%d\n", width, height);
          std::fflush(stdout);
          QCoreApplication::quit();
        },
        Qt::QueuedConnection);
  }

 private:
  bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  const int width = argc > 2 ? std::atoi(argv[1]) : 1128;
  const int height = argc > 2 ? std::atoi(argv[2]) : 460;
  EmptyWindow window;
  window.setWindowFlag(Qt::FramelessWindowHint);
  window.resize(width, height);
  window.show();
  return QApplication::exec();
}
