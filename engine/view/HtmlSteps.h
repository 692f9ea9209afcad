#pragma once

#include <string>
#include <string_view>

// The busiest replacements of HtmlToText, written out by hand: each gives
// exactly what replacing every match of its pattern (case-insensitive, no
// empty match, scanning from the start) gives, at the speed of a plain scan.
// The tests hold each against its pattern.
namespace brimwell::HtmlSteps {

// "(=)?\r\n" by nothing.
std::string DropSourceLineBreaks(std::string_view text);
// " ( )+" by " ".
std::string CollapseBlanks(std::string_view text);
// "<[^>]*?([A-Z0-9._%-]+@[A-Z0-9.-]+\.[A-Z]{2,4})[^>]*?>" by " " + group 1 + " ".
std::string MailTagsToAddresses(std::string_view text);
// "</?( )*br( )*[/]?>" by "-r-n", then "</( )*(li|td|dd|dt)( )*?>" by
// "-r-n", in one pass: neither pattern can match inside the other's match or
// its marker.
std::string BreakTagsToMarkers(std::string_view text);
// "<( )*(div|tr|p|ul)[^>]*?>" by "-r-n".
std::string BlockTagsToMarkers(std::string_view text);
// "<[^>]*?>" by nothing.
std::string RemoveTags(std::string_view text);
// "-n( )+-r" by "-n-r".
std::string BlanksBetweenMarkers(std::string_view text);
// "( )+-r-n" by "-r-n".
std::string BlanksBeforeMarkers(std::string_view text);
// "-r-n( )+" by "-r-n".
std::string BlanksAfterMarkers(std::string_view text);
// "^(-r-n)+" by nothing: markers at the start of the text or of a line.
std::string DropLeadingMarkers(std::string_view text);
// "(-r-n)+$" by nothing: markers at the end of the text or of a line.
std::string DropTrailingMarkers(std::string_view text);

}  // namespace brimwell::HtmlSteps
