// The picture form Update_Product_Pics: stores a chosen picture file in a picture record's BLOB.
// Only a regular file of at most 64 MB and 100 million pixels that decodes as a picture is stored,
// its path used whole; anything else gives a message, the form stays open and the stored picture is
// unchanged. In server mode nothing can be uploaded, and the upload button says so.
#include <string>

#include "catalogs/procedures.h"
#include "catalogs/product_support.h"
#include "catalogs/products.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "platform/image/image.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"

namespace tarnuvo::catalogs {
namespace {

using data::Level;

constexpr const char* kImageTypes =
    "All Formats|*.JPG;*.GIF;*.BMP|JPEG|*.JPG|GIF|*.GIF|BitMap|*.BMP|All Files|*.*";

class PictureForm : public ui::FormWindow {
 public:
  PictureForm(ui::Window& window, data::RelationManager& primary)
      : FormWindow(window, "Update_Product_Pics", primary) {}

  int Path = 0, LookupFile = 0, Upload = 0;
  std::string PicPath;  // LOC:PIC_PATH

  Level PrimeFields() override {
    caller_product_ = PIC.Product_ID;
    return FormWindow::PrimeFields();
  }
  void PrimeLinks() override { PIC.Product_ID = caller_product_; }

  void InitOpened() override {
    FormWindow::InitOpened();
    if (Request == ui::ViewRecord) {
      window().at(Path).read_only = true;
      window().at(LookupFile).disabled = true;
      window().at(Upload).disabled = true;
    }
  }

  Level HandleAccepted() override {
    const int c = event().control;
    if (c == 0) return Level::Benign;
    if (c == LookupFile) {
      Update();
      PicPath = ui::file_dialog("Select an Image", kImageTypes, false).value_or("");
      UpdateWindow();
      return Level::Benign;
    }
    if (c == Upload) return TakeUpload();
    return Level::Benign;
  }

 private:
  Level TakeUpload() {
    Update();
    if (!GLO.local_mode()) {
      ui::message(kUploadOnlyLocally, "Pictures", data::Icon::Information);
      return Level::Notify;
    }
    data::FileManager& fm = Primary.file();
    const int blob = product_blob(fm, "PICTURE");
    if (blob < 0) return Level::Notify;
    std::string bytes;
    image::PictureCheck details;
    image::FileToBlobStatus status = image::FileToBlob(PicPath, bytes, &details);
    if (status != image::FileToBlobStatus::Ok) {
      ui::message(image::FileToBlobMessage(status, PicPath, details), "Select an Image",
                  data::Icon::Exclamation);
      window().select(Path);
      return Level::Notify;
    }
    fm.file().blob(blob) = std::move(bytes);
    window().post(ui::EventCode::Accepted, OkControl);
    return Level::Notify;
  }

  int32_t caller_product_ = 0;
};

}  // namespace

void Update_Product_Pics() {
  const auto files = files_or_cancel("Pictures");
  if (!files) return;
  data::RelationManager* rm = (*files)[0].relation;
  ui::Window w("Update_Product_Pics", "Form Pictures");
  w.prompt("?LOC:PIC_PATH:PROMPT", "Picture:");
  // As wide as the path it holds (1023 characters): a long path is never cut.
  const int path = w.entry("?LOC:PIC_PATH", "@s1023").id();
  const int lookup = w.button("?LOOKUPFILE", "...").id();
  const int upload = w.button("?OK_UPLOAD", "").icon("ob.png").id();
  const int cancel = w.button("?CANCEL", "").icon("xb.png").tooltip("Cancel operation").id();
  const int ok = w.button("?OK", "&OK")
                     .icon("ok.ico")
                     .tooltip("Accept data and close the window")
                     .hidden()
                     .id();

  PictureForm form(w, *rm);
  form.Path = path;
  form.LookupFile = lookup;
  form.Upload = upload;
  form.FirstField = path;
  form.OkControl = ok;
  form.CancelControl = cancel;
  w.bind(path, ui::Binding{[&form] { return Value(form.PicPath); },
                           [&form](const Value& v) {
                             form.PicPath = v.text();
                             return true;
                           }});
  form.Run();
}

}  // namespace tarnuvo::catalogs
