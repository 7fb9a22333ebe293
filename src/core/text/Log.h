#pragma once

// The process log: Boost.Log's trivial severity logger. Every record is
// printed, unfiltered, to standard output as
//   [YYYY-MM-DD HH:MM:SS.uuuuuu] [<thread id>] [<severity>] <message>
// with the local time of the record. There is no log file.

#include <string_view>

#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/trivial.hpp>

using LogSeverity = boost::log::trivial::severity_level;

// The process's logger, with its standard-output sink set up on first use.
// Streams into a record with VANDRILE_LOG; wide strings are converted to
// narrow text by the record stream.
boost::log::trivial::logger::logger_type& processLogger();

#define VANDRILE_LOG(severity) \
  BOOST_LOG_SEV(::processLogger(), ::boost::log::trivial::severity_level::severity)

// One record with the given text.
void logMessage(LogSeverity severity, std::string_view text);
// One record formatted printf-style from narrow arguments.
void logFormat(LogSeverity severity, const char* format, ...) __attribute__((format(printf, 2, 3)));
