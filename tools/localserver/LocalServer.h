#pragma once
// Loopback stand-in for the maker's servers (being written).
