#!/bin/sh
echo "Demo tool in $DEMO_HOME"
