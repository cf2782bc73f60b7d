#pragma once

// Takes the 13 header bytes from the payload and leaves unpacked_size, lc, lp and pb in the data
// area. False if the properties byte is out of range; lc, lp and pb are then not written.
bool read_payload_header();
