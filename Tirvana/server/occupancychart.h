#pragma once

#include "company/reports.h"

class QChart;

// How full a line ran, as a bar chart: the head office window shows it, the occupancy PDF
// draws it.
namespace occupancychart {

// A bar per trip's day: taken seats out of 46; axis titles in Turkish. Caller owns it.
QChart *make(const reports::Occupancy &occupancy);

} // namespace occupancychart
