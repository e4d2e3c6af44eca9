// Picture files reach a BLOB only whole, as pictures, and within the size limit; the viewer
// describes what its control shows.
#include "platform/image/image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace tarnuvo::image {
namespace {

namespace fs = std::filesystem;

// This encodes a 4 x 3 red image as PNG in memory, giving a small, valid picture to store.
std::string png_bytes() {
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return std::string(out.constData(), static_cast<size_t>(out.size()));
}

void write(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}

class FileToBlobTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = temp_.path(); }
  test_support::TempFolder temp_{"tarnuvo_image"};
  fs::path dir_;
};

TEST_F(FileToBlobTest, OnlyARegularPictureFileWithinTheLimitIsStored) {
  const std::string png = png_bytes();
  write(dir_ / "a.png", png);
  write(dir_ / "notes.txt", "not a picture");
  write(dir_ / "fake.jpg", "\xFF\xD8 broken");
  {
    std::ofstream big(dir_ / "big.png", std::ios::binary);
    big << png;
  }
  // The file is made one byte past kMaxPictureBytes so that only the size check can refuse it.
  fs::resize_file(dir_ / "big.png", kMaxPictureBytes + 1);
  // A PNG whose header says 12000 x 10000 pixels (more than the limit); no need for its data.
  {
    std::string huge = png;
    // put32 writes a 32-bit value most significant byte first, the byte order PNG uses.
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) huge[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    // In a PNG the IHDR width and height sit at offsets 16 and 20, after the 8-byte signature and
    // the 4-byte chunk length and type.
    put32(16, 12000);
    put32(20, 10000);
    // The CRC covers the 17 bytes from offset 12, the chunk type plus its 13 data bytes, and is
    // stored right after them at offset 29. Without it the header would be refused as not a
    // picture rather than as too many pixels.
    put32(29,
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17)));
    write(dir_ / "huge.png", huge);
  }
  // A path longer than 255 characters is used whole.
  fs::path deep = dir_;
  // Six folders of 50 characters each add 306 characters to the path.
  for (int i = 0; i < 6; ++i) deep /= std::string(50, char('a' + i));
  fs::create_directories(deep);
  write(deep / "long.png", png);

  struct Case {
    std::string path;
    FileToBlobStatus want;
  } cases[] = {
      {(dir_ / "a.png").string(), FileToBlobStatus::Ok},
      {(deep / "long.png").string(), FileToBlobStatus::Ok},
      {"", FileToBlobStatus::NoFile},
      {(dir_ / "missing.png").string(), FileToBlobStatus::NoFile},
      {dir_.string(), FileToBlobStatus::NoFile},
      {(dir_ / "notes.txt").string(), FileToBlobStatus::NotAPicture},
      {(dir_ / "fake.jpg").string(), FileToBlobStatus::NotAPicture},
      {(dir_ / "big.png").string(), FileToBlobStatus::TooLarge},
      {(dir_ / "huge.png").string(), FileToBlobStatus::TooManyPixels},
      // A read error (as on a failing disk) is an answer, not an exception.
      {"/proc/self/mem", FileToBlobStatus::Unreadable},
  };
  for (const Case& c : cases) {
    // "old" is used to tell a refused file, which must leave the BLOB untouched, from a stored
    // one.
    std::string blob = "old";
    EXPECT_EQ(FileToBlob(c.path, blob), c.want) << c.path;
    if (c.want == FileToBlobStatus::Ok) {
      EXPECT_EQ(blob, png) << "the file's bytes, unchanged";
    } else {
      EXPECT_EQ(blob, "old") << "a refused file leaves the BLOB as it was";
      EXPECT_FALSE(FileToBlobMessage(c.want, c.path).empty());
    }
  }
  // With a PictureCheck passed in, the found size is given back so that the message can quote it.
  PictureCheck details;
  std::string blob;
  EXPECT_EQ(FileToBlob((dir_ / "huge.png").string(), blob, &details),
            FileToBlobStatus::TooManyPixels);
  EXPECT_NE(FileToBlobMessage(FileToBlobStatus::TooManyPixels, "huge.png", details)
                .find("12000 x 10000 pixels"),
            std::string::npos);
}

// A real photo of 48 megapixels (8000 x 6000) is stored and can be shown.
TEST_F(FileToBlobTest, PhotoOf48MegapixelsIsAccepted) {
  QImage photo(8000, 6000, QImage::Format_RGB32);
  photo.fill(Qt::darkGreen);
  const fs::path file = dir_ / "photo.jpg";
  ASSERT_TRUE(photo.save(QString::fromStdString(file.string()), "JPEG", 50));
  // The image is released before FileToBlob so that the test does not hold two copies of a
  // 48-megapixel image.
  photo = QImage();
  std::string blob;
  ASSERT_EQ(FileToBlob(file.string(), blob), FileToBlobStatus::Ok);
  QImage shown;
  // The limit is raised to kMaxPicturePixels before decoding, so that loadFromData can take the
  // whole photo.
  AllowPicturesUpTo(kMaxPicturePixels);
  EXPECT_TRUE(shown.loadFromData(reinterpret_cast<const uchar*>(blob.data()),
                                 static_cast<int>(blob.size())));
  EXPECT_EQ(shown.size(), QSize(8000, 6000));
}

TEST(ImageViewer, ShowsAFileOrBlobBytesScaledAsAsked) {
  ui::Window w("Products", "Products");
  int viewer = w.region("?VIEWER");
  ImageViewer v;
  // Init attaches the viewer to the ?VIEWER region, which starts with a white background.
  v.Init(w, viewer);
  EXPECT_EQ(w.at(viewer).background, 0xFFFFFF);
  v.LoadFromBlob("bytes");
  v.ZoomToFitHeight();
  EXPECT_EQ(w.at(viewer).image, "bytes");
  EXPECT_EQ(w.at(viewer).fit, ui::kFitHeight);
  // Loading a file puts its path in icon and clears image, so only one source is shown at a time.
  v.LoadFromFile(".\\productos_pic.jpg");
  v.ZoomToFitWidth();
  EXPECT_EQ(w.at(viewer).image, "") << "a file replaces the bytes shown before";
  EXPECT_EQ(w.at(viewer).icon, ".\\productos_pic.jpg");
  EXPECT_EQ(w.at(viewer).fit, ui::kFitWidth);
  ImageViewer unattached;
  // A viewer never given a window simply ignores loads.
  unattached.LoadFromBlob("x");  // nothing to show it in: no harm
  EXPECT_FALSE(unattached.attached());
}

}  // namespace
}  // namespace tarnuvo::image
