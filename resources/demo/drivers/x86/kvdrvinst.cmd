@echo off
rem Kavro device installation tool (x86) - placeholder of the demo payload.
echo This demo payload installs no driver.
