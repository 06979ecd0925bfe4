// A window of another program for the bench: its Wayland app_id and its
// title are the first argument, so that the compositor tells it apart.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const QString appId = QString::fromLocal8Bit(argv[1]);
  // Qt gives the toplevel the desktop file's name as its app_id.
  QGuiApplication::setDesktopFileName(appId);
  QApplication app(argc, argv);
  QLabel window(appId);
  window.setWindowTitle(appId);
  window.resize(320, 200);
  window.show();
  return app.exec();
}
