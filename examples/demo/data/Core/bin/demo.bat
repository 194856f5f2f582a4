@echo Demo tool
