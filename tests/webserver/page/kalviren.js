// test page script
