// The invoice list Invoicing.
#pragma once

namespace tarnuvo::sales {

// Every invoice, newest number first, with the lines and totals of the highlighted one, its fuzzy
// search, a change that makes every open invoice list read its rows again, and the highlighted
// invoice's payments. Started from the frame on a thread of its own; the invoice form, the
// payments and the print run on that thread while the list waits.
void Invoicing();

}  // namespace tarnuvo::sales
