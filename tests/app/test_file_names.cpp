// Paths between the window and the core: text goes back to the bytes the file system holds,
// including names that are not valid UTF-8, which Qt shows with U+FFFD.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/file_names.h"

using namespace pelmora;

class FileNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void textReachesTheBytesOnDisk_data();
  void textReachesTheBytesOnDisk();
  void cleanupTestCase();

 private:
  QTemporaryDir dir_;
  QByteArray root_;
};

void FileNamesTest::initTestCase() {
  QVERIFY(dir_.isValid());
  root_ = QFile::encodeName(dir_.path()) + '/';
  QVERIFY(mkdir((root_ + "dir\xE9").constData(), 0700) == 0);
  for (const char* name : {"caf\xE9.bmp", "dir\xE9/inner\xE8.txt", "twin\xE1.txt", "twin\xE2.txt",
                           "plain-\xC3\xA9.txt"}) {
    const int fd = open((root_ + name).constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY2(fd >= 0, name);
    close(fd);
  }
}

void FileNamesTest::textReachesTheBytesOnDisk_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<QByteArray>("expected");
  QTest::newRow("invalid byte in the file name")
      << QByteArray("caf\xE9.bmp") << QByteArray("caf\xE9.bmp");
  QTest::newRow("invalid bytes in folder and file")
      << QByteArray("dir\xE9/inner\xE8.txt") << QByteArray("dir\xE9/inner\xE8.txt");
  QTest::newRow("folder with its slash") << QByteArray("dir\xE9/") << QByteArray("dir\xE9/");
  QTest::newRow("valid UTF-8") << QByteArray("plain-\xC3\xA9.txt")
                               << QByteArray("plain-\xC3\xA9.txt");
  // Two names show as the same text: neither is guessed.
  QTest::newRow("two names decode alike")
      << QByteArray("twin\xE1.txt") << QByteArray("twin\xEF\xBF\xBD.txt");
  QTest::newRow("missing file") << QByteArray("gone\xE9.txt") << QByteArray("gone\xEF\xBF\xBD.txt");
}

void FileNamesTest::textReachesTheBytesOnDisk() {
  QFETCH(QByteArray, name);
  QFETCH(QByteArray, expected);
  const QString shown = QFile::decodeName(root_ + name);
  const std::string bytes = ToFileSystem(shown);
  QCOMPARE(QByteArray::fromStdString(bytes), root_ + expected);
  QCOMPARE(FromFileSystem(bytes), shown);
}

// Qt cannot remove names that are not valid UTF-8.
void FileNamesTest::cleanupTestCase() {
  std::error_code ignored;
  std::filesystem::remove_all(root_.toStdString(), ignored);
}

QTEST_MAIN(FileNamesTest)
#include "test_file_names.moc"
