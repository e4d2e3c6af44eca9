/*
 * Builds the test frame window, runs it, and handles its events until the window closes. The setup
 * applies the frame, icon, wallpaper and starting maximized state, then declares five menus and a
 * toolbar of six picture buttons. After the window opens, each Accepted event on a control is
 * passed to the optional log as "pressed" followed by the control's equate, and ?Maximize toggles
 * the maximized state. If the window fails to open, the procedure returns at once.
 */
#include "frame_support.h"

#include "platform/ui/events.h"
#include "platform/ui/window.h"

namespace tarnuvo::present::frametest {

void frame_procedure(FrameOptions options) {
  ui::Window w("Main", "Tarnuvo");
  w.set_frame();
  w.set_icon("~velmarind.ico");
  w.set_wallpaper("Wallpaper.jpg");
  w.set_maximized(options.maximized);
  w.menu("?FileMenu", "&File", [&] {
    w.menu_item("?Printer", "&Print Setup...").tooltip("Choose the printer");
    w.menu_item("?Sep1", "-");
    w.menu_item("?Maximize", "&Maximize").tooltip("Fill the screen");
    w.menu_item("?Sep2", "");
    w.menu_item("?Exit", "E&xit").tooltip("Leave the program");
  });
  w.menu("?EditMenu", "&Edit", [&] {
    w.menu_item("?Cut", "Cu&t");
    w.menu_item("?Copy", "&Copy");
    w.menu_item("?Paste", "&Paste");
  });
  w.menu("?AdminMenu", "&Administrator", [&] {
    w.menu_item("?Units", "&Units").tooltip("Units of measure");
    w.menu_item("?Users", "U&sers");
  });
  w.menu("?WindowMenu", "&Window", [&] {
    w.menu_item("?TILE", "T&ile").tooltip("Make all open windows visible");
    w.menu_item("?CASCADE", "&Cascade").tooltip("Stack all open windows");
    w.menu_item("?ARRANGE", "&Arrange Icons").tooltip("Align all window icons");
  });
  w.menu("?HelpMenu", "&Help",
         [&] { w.menu_item("?About", "&About...").tooltip("About Tarnuvo"); });
  w.toolbar("?Toolbar", [&] {
     w.tool_item("?Products", "My_Products.jpg", "My products");
     w.tool_item("?Quotations", "quotations.jpg", "Quotations");
     w.tool_item("?Customers", "customers.jpg", "Customers");
     w.tool_item("?Invoicing", "invoicing.jpg", "Invoicing");
     w.tool_item("?Suppliers", "my_suppliers.jpg", "My suppliers");
     w.tool_item("?Projects", "projects.jpg", "Projects");
   }).icon("blue_bg.jpg");
  // The Maximize item's id is looked up once before the loop, so each event is matched against a
  // number.
  const int maximize = w.id_of("?Maximize");
  if (!w.open()) return;
  // Options may leave log empty; events are then simply not reported.
  auto log = [&](const std::string& s) {
    if (options.log) options.log(s);
  };
  while (w.accept()) {
    const ui::Event& e = w.event();
    // Accepted events with control 0 are skipped, so only events tied to a control are logged.
    if (e.code == ui::EventCode::Accepted && e.control != 0) {
      // The toggle comes before the log line, so pressing Maximize is reported like any other
      // item.
      if (e.control == maximize) w.set_maximized(!w.maximized());
      log("pressed " + w.at(e.control).equate);
    }
    if (e.code == ui::EventCode::CloseDown) break;  // the program closes down
    if (e.code == ui::EventCode::CloseWindow) {
      log("close asked");
      // With allow_close false, the request is logged and the loop keeps waiting, so the window
      // stays open.
      if (options.allow_close) break;
    }
  }
}

}  // namespace tarnuvo::present::frametest
