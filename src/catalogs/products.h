// The products window procedures: Products, Products_Server, Update_Products, Update_Kit_Details,
// Products_List_for_Kit, Update_Product_Pics.
//
// Products (local mode) and Products_Server (server mode) are the product list: the products with
// a fuzzy search box, the component lines of the highlighted product, its pictures, and the
// selected picture (a viewer locally; the image control ?PICTURE, fed with the stored picture's
// bytes, in server mode). Started from the frame with no request, or called as a select lookup:
// a chosen product is left whole in PRO with the answer completed; a lookup closed without a
// choice answers cancelled and leaves the listed fields of the last highlighted row in PRO (all
// but PRO:UNIT and PRO:Profit; cleared when the list was empty).
//
// Update_Products is the product form with its kit lines (Update_Kit_Details) and the profit
// rule; Products_List_for_Kit is the lookup of a kit line's component (no kits in code order);
// Update_Product_Pics stores a checked picture file in a picture record (locally only).
//
// All run on their caller's thread with the request in Request_Code and leave their answer in
// Response_Code.
#pragma once

namespace tarnuvo::catalogs {

// Shown when a product has no picture, or a picture record holds no picture data.
inline constexpr const char* kDefaultProductPicture = ".\\productos_pic.jpg";
// The picture list's row icon.
inline constexpr const char* kPictureRowIcon = "~picture_small.ico";
// Background of the second, fourth, ... product rows of a page (00BBGGRR).
inline constexpr int kProductStripeColour = 0x0FBFAF4;
// What the upload button says in server mode.
inline constexpr const char* kUploadOnlyLocally = "Pictures can be uploaded only locally";

void Products();
void Products_Server();
void Update_Products();
void Update_Kit_Details();
void Products_List_for_Kit();
void Update_Product_Pics();

// Registers them by name (ui::register_procedure), for the frame, the other forms and the
// scripted user.
void register_product_procedures();

}  // namespace tarnuvo::catalogs
