@echo off
rem Kavro device installation tool (64bit) - placeholder of the demo payload.
echo This demo payload installs no driver.
