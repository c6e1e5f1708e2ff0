/* Loading data packets on the demo school: the school's bar takes an update
   packet of the school back ("Получить обновление"), the district body's bar
   opens the import of full exports from its schools. The buttons go to the
   end of the bar each type shows (its first rule in SEQ order). */

EXECUTE PROCEDURE DEMO_BUTTON(2, NULL, 'Получить обновление', 1, NULL, 'UPDATE_GET');
EXECUTE PROCEDURE DEMO_BUTTON(111, NULL, 'Импорт данных школ', 2, NULL, 'IMPORT');
COMMIT;
