// Picture files reach a BLOB only whole, as pictures, and within the size limit; the viewer
// describes what its control shows.
#include "platform/image/image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <filesystem>
#include <fstream>

namespace tarnuvo::image {
namespace {

namespace fs = std::filesystem;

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
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tarnuvo_image_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FileToBlobTest, OnlyARegularPictureFileWithinTheLimitIsStored) {
  const std::string png = png_bytes();
  write(dir_ / "a.png", png);
  write(dir_ / "notes.txt", "not a picture");
  write(dir_ / "fake.jpg", "\xFF\xD8 broken");
  { std::ofstream big(dir_ / "big.png", std::ios::binary); big << png; }
  fs::resize_file(dir_ / "big.png", kMaxPictureBytes + 1);
  // A path longer than 255 characters is used whole.
  fs::path deep = dir_;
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
  };
  for (const Case& c : cases) {
    std::string blob = "old";
    EXPECT_EQ(FileToBlob(c.path, blob), c.want) << c.path;
    if (c.want == FileToBlobStatus::Ok) {
      EXPECT_EQ(blob, png) << "the file's bytes, unchanged";
    } else {
      EXPECT_EQ(blob, "old") << "a refused file leaves the BLOB as it was";
      EXPECT_FALSE(FileToBlobMessage(c.want, c.path).empty());
    }
  }
}

TEST(ImageViewer, ShowsAFileOrBlobBytesScaledAsAsked) {
  ui::Window w("Products", "Products");
  int viewer = w.region("?VIEWER");
  ImageViewer v;
  v.Init(w, viewer);
  EXPECT_EQ(w.at(viewer).background, 0xFFFFFF);
  v.LoadFromBlob("bytes");
  v.ZoomToFitHeight();
  EXPECT_EQ(w.at(viewer).image, "bytes");
  EXPECT_EQ(w.at(viewer).fit, ui::kFitHeight);
  v.LoadFromFile(".\\productos_pic.jpg");
  v.ZoomToFitWidth();
  EXPECT_EQ(w.at(viewer).image, "") << "a file replaces the bytes shown before";
  EXPECT_EQ(w.at(viewer).icon, ".\\productos_pic.jpg");
  EXPECT_EQ(w.at(viewer).fit, ui::kFitWidth);
  ImageViewer unattached;
  unattached.LoadFromBlob("x");  // nothing to show it in: no harm
  EXPECT_FALSE(unattached.attached());
}

}  // namespace
}  // namespace tarnuvo::image
