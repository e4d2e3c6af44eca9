// The texts of printing: the report dictionaries, the PDF names and the layout paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/report/design_model.h"
#include "platform/report/layout.h"
#include "printing/file_names.h"
#include "printing/print_procedures.h"
#include "printing/report_data.h"
#include "printing/shipped_layouts.h"

namespace tarnuvo::printing {
namespace {

// Each dictionary is compared as one whole string, so any change to a label, field, picture or
// separator fails here. Detail-file fields carry their file prefix and sit before "@Others"; the
// bound header values after "@Data" carry bare names.
TEST(PrintTables, TheReportDictionaryTextsAreExact) {
  // In the Quotations dictionary most header entries have a label, but the first, Reference and
  // Currency entries have empty ones, and Reference has no picture.
  EXPECT_EQ(report_dictionary(PrintKind::Quotations),
            "@ProcessedFiles|1|0|Print_Quotations||'Quote Details'|2|-1|Quote_Details||"
            "Quote Number|5|2|QDET:Quote_Number|@P###-###P|"
            "Quote Detail Transaction ID|5|2|QDET:Quote_Detail_Transaction_ID|@n-14|"
            "Product ID|5|2|QDET:Product_ID|@n-14|Product Code|5|2|QDET:Product_Code|@s50|"
            "Kit Product Code|5|2|QDET:Kit_Product_Code|@s50|Item|5|2|QDET:Item|@s169|"
            "Unit|5|2|QDET:Unit|@s34|Qnty|5|2|QDET:Qnty|@n-14.2B|Note|5|2|QDET:Note|@s255|"
            "Description|5|2|QDET:Description|@s255|Unit Price|5|2|QDET:UnitPrice|@n$-14.2B|"
            "SubTotal|5|2|QDET:SubTotal|@n$-14.2B|Currency|5|2|QDET:Currency|@s7|"
            "Hide Price|5|2|QDET:Hide_Price|@n3|IsKit|5|2|QDET:IsKit|@n3|"
            "HideQnty|5|2|QDET:HideQnty|@n3|ETA|5|2|QDET:ETA|@s119|"
            "@Others|1|0| ||@Data|2|-1| ||"
            "|5|2|Quote_Number|@P###-###P|Customer's Name|5|2|Name|@S120|"
            "Customer's contact|5|2|Contact|@S120|Customer's TAX ID|5|2|Tax_ID|@S30|"
            "Customer's address|5|2|Address|@s120|Customer's note|5|2|Note|@s120|"
            "Customer's email|5|2|Email|@s70|Customer's phone|5|2|Phone|@s25|"
            "Quotation's SubTotal|5|2|SubTotal|@N$12.2|Quotation's tax|5|2|TAX|@N$12.2|"
            "Quotation's Total|5|2|Total|@N$12.2|Quotation's Exp. Date|5|2|Expires|@D17|"
            "Quotation's date|5|2|Date|@D17|Quotation's Terms|5|2|Terms|@S255|"
            "Customer's Shipping Address|5|2|Shipping_Address|@S254|"
            "|5|2|Reference||"
            "|5|2|Currency|@S5|");
  // Unlike Quotations, every Invoice header entry after "@Data" has an empty label, and Reference,
  // Payment_Method and Amount_In_Words have no picture.
  EXPECT_EQ(report_dictionary(PrintKind::Invoice),
            "@ProcessedFiles|1|0|Print_Invoice||'Invoices Details'|2|-1|Invoices_Detail||"
            "Invoice Number|5|2|IND:Invoice_Number|@P###-###P|"
            "Product Code|5|2|IND:Product_Code|@s50|Supplier|5|2|IND:Supplier|@s100|"
            "Purchase Price|5|2|IND:Purchase_Price|@n$-14.2B|Item|5|2|IND:Item|@s169|"
            "Unit|5|2|IND:Unit|@s34|Qnty|5|2|IND:Qnty|@n-14.2B|"
            "Description|5|2|IND:Description|@s255|Unit Price|5|2|IND:UnitPrice|@n$-14.2B|"
            "SubTotal|5|2|IND:SubTotal|@n$-14.2B|"
            "@Others|1|0| ||@Data|2|-1| ||"
            "|5|2|InvoiceNumber|@N10||5|2|Name|@s100||5|2|Contact|@s100||5|2|TAX_ID|@S25|"
            "|5|2|Address|@s255||5|2|Note|@S255||5|2|Email|@s50||5|2|Site|@S60|"
            "|5|2|Phone|@s20||5|2|Phone2|@S20||5|2|Fax|@S20||5|2|SubTotal|@N$10.2|"
            "|5|2|TAX|@N$10.2||5|2|Total|@N$10.2||5|2|Shipping_Address|@s120|"
            "|5|2|Date|@d17||5|2|Terms|@s255||5|2|Reference|||5|2|Currency|@S5|"
            "|5|2|Payment_Method|||5|2|Amount_In_Words||");
  EXPECT_EQ(report_dictionary(PrintKind::Project),
            "@ProcessedFiles|1|0|Project||'Steps'|2|-1|Steps||"
            "Project Number|5|2|STEP:Project_Number|@P###-###P|"
            "Step ID|5|2|STEP:Step_ID|@P###-###P|Date|5|2|STEP:Date|@D17|"
            "Contact Type|5|2|STEP:ContactType|@s169|Performed by|5|2|STEP:PerformedBy|@s169|"
            "Forecast|5|2|STEP:Forecast|@s199|Observations|5|2|STEP:Observations|@s255|"
            "@Others|1|0| ||@Data|2|-1| ||"
            "|5|2|Project_Number|@P###-###P||5|2|StartDate|@D17||5|2|Deadline|@d17|"
            "|5|2|Name|@S100||5|2|Contact|@s100||5|2|Address|@s254||5|2|Email|@s50|"
            "|5|2|Site|@s60||5|2|Phone|@s20||5|2|Phone2|@s20||5|2|Supplier|@s120|"
            "|5|2|Number_of_Users|@s20||5|2|Demo_Conducted_Required|@s200|"
            "|5|2|Initial_Requirements|@s254||5|2|Reference|@s200||5|2|Status|@s120|"
            "|5|2|ProjectTitle|@s100|");
}

// What a print fills is what the designer offers: every field of a shipped layout is in its
// kind's dictionary, so saving it through the designer raises no question.
TEST(PrintTables, EveryFieldOfTheShippedLayoutsIsInItsDictionary) {
  // Pairs each shipped layout's file name with the kind whose dictionary its fields are checked
  // against.
  const struct {
    const char* layout;
    PrintKind kind;
  } cases[] = {{"invoice.rpt", PrintKind::Invoice},
               {"quotation.rpt", PrintKind::Quotations},
               {"project.rpt", PrintKind::Project}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const ShippedLayout* shipped = nullptr;
    // Scans the whole table; if two entries had the same name, the last one would be kept.
    for (const ShippedLayout& l : kShippedLayouts)
      if (std::string(l.name) == c.layout) shipped = &l;
    // ASSERT returns from the whole test body, so a missing layout also skips the cases after it.
    ASSERT_NE(shipped, nullptr);
    std::string error;
    // On failure the parse fills error, which the next line prints.
    auto layout = report::parse_layout(shipped->text, error);
    ASSERT_TRUE(layout) << error;
    const auto problems = report::DesignModel(*layout).check(report_dictionary(c.kind));
    // The streamed message is only evaluated when the expectation fails, that is when problems is
    // non-empty, so front() has an element to read.
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

TEST(PrintTables, PdfNamesAreSafeFitAndEndInPdf) {
  // Trailing spaces of the customer's name are dropped before ".pdf" is added.
  EXPECT_EQ(quotation_pdf_name(12, "Acme   "), "Quotations/Quotation # 12 Prepared for - Acme.pdf");
  // An empty name still gives a complete file name, ending "- .pdf".
  EXPECT_EQ(invoice_pdf_name(3, ""), "Invoices/Invoice # 3 Prepared for - .pdf");
  // A slash becomes "_", so a name cannot add a folder level.
  EXPECT_EQ(invoice_pdf_name(3, "Smith/Jones"),
            "Invoices/Invoice # 3 Prepared for - Smith_Jones.pdf");
  EXPECT_EQ(invoice_pdf_name(3, "a\\b:c*d?\"e<f>g|h\ti"),
            "Invoices/Invoice # 3 Prepared for - a_b_c_d__e_f_g_h_i.pdf");
  // A name of only dots is dropped whole, leaving the same result as an empty name.
  EXPECT_EQ(invoice_pdf_name(3, ".."), "Invoices/Invoice # 3 Prepared for - .pdf");
  // Trailing space and period are both dropped: "Acme Inc. " becomes "Acme Inc", then ".pdf" is
  // appended.
  EXPECT_EQ(invoice_pdf_name(3, "Acme Inc. "), "Invoices/Invoice # 3 Prepared for - Acme Inc.pdf");
  EXPECT_EQ(project_pdf_name("Offer ", 12, "Acme"),
            "Projects/Offer Project # 12 Prepared for - Acme.pdf");
  // Slashes in the prefix become "_" while the dots stay, so the file remains directly under
  // Projects/.
  EXPECT_EQ(project_pdf_name("../../x", 1, "A"),
            "Projects/.._.._x Project # 1 Prepared for - A.pdf");

  // 300 bytes of two-byte characters: cut at a character boundary to fit, still ".pdf".
  std::string long_name;
  // 150 two-byte characters make 300 bytes, more than fits.
  for (int i = 0; i < 150; ++i) long_name += "\xC3\xA9";  // é
  for (const std::string& n :
       {quotation_pdf_name(7, long_name), project_pdf_name(long_name, 7, long_name)}) {
    // kMaxPdfName bounds the whole name, folder included.
    EXPECT_LE(n.size(), kMaxPdfName) << n;
    EXPECT_EQ(n.substr(n.size() - 4), ".pdf");
    // The search starts at the byte just before ".pdf", so a lead byte left there by a
    // mid-character cut would be found.
    EXPECT_EQ(n.find('\xC3', n.size() - 5), std::string::npos);  // no half character before it
    EXPECT_LE(std::filesystem::path(n).filename().string().size(), 255u);
  }
  // With both the prefix and the customer long, the fixed middle text still survives, so cutting
  // shortens the parts and not the whole tail.
  EXPECT_NE(project_pdf_name(long_name, 7, long_name).find(" Project # 7 Prepared for - "),
            std::string::npos);
}

TEST(PrintTables, LayoutPathsJoinAndStayInTheDataFolder) {
  // A folder already ending in a backslash gets no second one.
  EXPECT_EQ(join_layout_path(".\\", "invoice.rpt"), ".\\invoice.rpt");
  EXPECT_EQ(join_layout_path("reports", "invoice.rpt"), "reports\\invoice.rpt");
  // Trailing spaces of the folder are trimmed before joining.
  EXPECT_EQ(join_layout_path("reports   ", "invoice.rpt"), "reports\\invoice.rpt");
  EXPECT_EQ(join_layout_path("", "invoice.rpt"), "invoice.rpt");
  // An empty layout name gives an empty path whatever the folder is.
  EXPECT_EQ(join_layout_path(".\\", ""), "");

  const std::string data = "/srv/data";
  std::string error;
  // Backslashes become "/", a leading ".\" is dropped, and the result is rooted in the data
  // folder.
  EXPECT_EQ(resolve_layout_path(data, ".\\invoice.rpt", error), "/srv/data/invoice.rpt");
  EXPECT_EQ(resolve_layout_path(data, "themes\\blue.rpt", error), "/srv/data/themes/blue.rpt");
  // An absolute path already inside the data folder is returned unchanged.
  EXPECT_EQ(resolve_layout_path(data, "/srv/data/x.rpt", error), "/srv/data/x.rpt");
  // A name longer than 80 characters is carried whole.
  const std::string long_name(120, 'q');
  EXPECT_EQ(resolve_layout_path(data, long_name + ".rpt", error), data + "/" + long_name + ".rpt");
  // Climbing above the data folder with "..", even after entering a subfolder, and absolute paths
  // elsewhere are both refused with the same message.
  for (const char* outside : {"..\\secret.rpt", "themes\\..\\..\\x.rpt", "/etc/passwd"}) {
    EXPECT_FALSE(resolve_layout_path(data, outside, error)) << outside;
    EXPECT_NE(error.find("outside the data folder"), std::string::npos) << error;
  }
  // 300 characters is refused as too long, while the 120-character name above passed.
  EXPECT_FALSE(resolve_layout_path(data, std::string(300, 'x'), error));
  EXPECT_NE(error.find("too long"), std::string::npos);
  // An empty path is refused; its message is not checked.
  EXPECT_FALSE(resolve_layout_path(data, "", error));
}

TEST(PrintTables, BlocksStartBlankAndKeepTheLeadingCharactersOfLongerValues) {
  // Must run first: it puts every global block into the blank state read below.
  Construct_Report_Globals();
  // Blank text fields are space-filled bytes, while raw() of a blank field reads back as "".
  EXPECT_EQ(std::string(Quotation_Report_Data.Name.bytes, 100), std::string(100, ' '));
  EXPECT_EQ(Quotation_Report_Data.Quote_Number, 0);
  EXPECT_EQ(Quotation_Report_Data.Address.raw(), "");
  EXPECT_EQ(std::string(Invoice_Report_Data.Fax.bytes, 20), std::string(20, ' '));
  EXPECT_EQ(Project_Report_Data.Deadline.day(), 0);
  EXPECT_EQ(Invoice_PDF_Name.raw(), "");

  Quotes_Record q{};
  q.Address = std::string(600, 'a');
  Quotation_Report_Data_Block qb;
  fill(qb, q);
  // A 600-character address keeps its first 511 characters.
  EXPECT_EQ(qb.Address.raw(), std::string(511, 'a'));
  Invoices_Record in{};
  in.EMAIL = std::string(60, 'e');
  in.Name = std::string(200, 'n');
  Invoice_Report_Data_Block ib;
  fill(ib, in);
  // Email keeps 49 of 60 characters and Name 100 of 200, each cut from the end.
  EXPECT_EQ(ib.Email.raw(), std::string(49, 'e'));
  EXPECT_EQ(ib.Name.view(), std::string(100, 'n'));
}

}  // namespace
}  // namespace tarnuvo::printing
