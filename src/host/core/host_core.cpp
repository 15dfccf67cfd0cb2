// Framework layer shared by the window and the test bridge.
