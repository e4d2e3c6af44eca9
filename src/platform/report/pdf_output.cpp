/*
 * Writes a produced Document as a PDF and builds the XMP packet that carries the document texts.
 * write_pdf first creates a PartFile, then draws every page through a QPdfWriter on that file's
 * descriptor, and commits the file under its real name only when the replay succeeded and
 * something was written. pdf_xmp escapes each text with markup_text before placing it in the
 * packet.
 */
#include "platform/report/pdf_output.h"

#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <QtGlobal>

namespace tarnuvo::report {
namespace {

// Sets the writer's resolution and also the replay scale: kDpi / 25.4 is about 47.24 device dots
// per millimetre of the document.
constexpr int kDpi = 1200;

}  // namespace

std::string pdf_producer() { return std::string("Qt ") + qVersion(); }

std::string pdf_xmp(const PdfTexts& t) {
  // Wraps a value in a default-language rdf:Alt, the form used here for the title and the
  // description.
  auto alt = [](const std::string& v) {
    return "<rdf:Alt><rdf:li xml:lang=\"x-default\">" + markup_text(v) + "</rdf:li></rdf:Alt>";
  };
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
         "<dc:title>" +
         alt(t.TITLE) +
         "</dc:title>\n"
         "<dc:description>" +
         alt(t.SUBJECT) +
         "</dc:description>\n"
         "<dc:creator><rdf:Seq><rdf:li>" +
         markup_text(t.AUTHOR) +
         "</rdf:li></rdf:Seq></dc:creator>\n"
         "<pdf:Keywords>" +
         markup_text(t.KEYWORDS) +
         "</pdf:Keywords>\n"
         "<pdf:Producer>" +
         markup_text(pdf_producer()) +
         "</pdf:Producer>\n"
         "<xmp:CreatorTool>" +
         markup_text(t.APPNAME) +
         "</xmp:CreatorTool>\n"
         "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

bool write_pdf(const Document& doc, const std::string& path, const PdfTexts& texts,
               std::string& error) {
  // Sets the message and returns false, so each failure path is a single return.
  auto cannot = [&](const std::string& why) {
    error = "Cannot create the file " + path + " (" + why + ")";
    return false;
  };
  // Created first, so that a missing or unwritable folder is refused before any page is drawn.
  PartFile part;
  std::string why;
  if (!part.create(path, why)) return cannot(why);
  bool ok = false;
  {
    QFile out;
    // DontCloseHandle leaves the descriptor to the PartFile, which still needs it to report the
    // size and to commit.
    if (!out.open(part.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
      return cannot(out.errorString().toStdString());
    QPdfWriter writer(&out);
    writer.setResolution(kDpi);
    writer.setPageSize(QPageSize(QSizeF(doc.width, doc.height), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QString::fromStdString(texts.TITLE));
    writer.setCreator(QString::fromStdString(texts.APPNAME));
    writer.setDocumentXmpMetadata(QByteArray::fromStdString(pdf_xmp(texts)));
    // The flush runs only after a replay that returned Done.
    ok = replay_document(writer, doc, kDpi / 25.4) == ReplayResult::Done;
    ok = ok && out.flush();
  }
  // A file that is still empty counts as a failure even when the replay reported success.
  if (!ok || part.size() <= 0) return cannot("the PDF could not be written");
  // A failed commit, such as a failed rename, puts its reason into the message.
  return part.commit(why) || cannot(why);
}

}  // namespace tarnuvo::report
